// Start-up and memory of the composer against a bare Qt window, empty, with
// one line of text, and with a line edit and a text field, as a new user meets
// them: on a virtual X server (Xvfb) with a window manager (openbox), from exec
// to the window mapped and to its first drawing, and the resident memory of the
// process and its children one second later; then the first viewer of a run,
// from Send to its page shown, and the memory once shown. A timing loop, not
// Google Benchmark: each figure is one fresh process.
//   bench_start_up [runs] [--program PATH]... [--start-up-only]
// PATH measures another build of the program (a previous version) against the
// same bare windows, in the same run as the others named; --start-up-only
// leaves the first viewers out.
// --first-viewer is the role of one first-viewer process.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/PageWatch.h"
#include "bench/SignedUpService.h"
#include "tests/kit/ChildProcess.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "support/Application.h"
#include "tests/kit/TempHome.h"
#include "transport/viewer/WebResult.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The resident memory of a process and all its descendants, in kB.
long TreeRssKb(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parents.emplace_back(std::stoi(name), ppid);
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, ppid] : parents)
      if (ppid == tree[i]) tree.push_back(pid);
  long total = 0;
  for (const pid_t pid : tree) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) total += std::atol(line.c_str() + 6);
  }
  return total;
}

// A child process with its standard error in a file; ended and reaped when it goes.
class TChild {
public:
  TChild(const std::vector<std::string>& argv, const std::string& errFile = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Started = Clock::now();
    if (posix_spawn(&Pid, args[0], &actions, nullptr, args.data(), environ) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TChild() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  pid_t Pid = -1;
  Clock::time_point Started;
};

// When a window of a process was mapped and when it was first drawn into.
struct TShown {
  Clock::time_point Mapped, Painted;
};

// Sees the X server map the top-level windows of a given process, and the
// process draw into one (the damage extension; Qt's windows have no
// background of their own for the server to paint).
class TMapWatch {
public:
  explicit TMapWatch(const std::string& display) : FC(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(FC)) return;
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FC)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(FC, FRoot, XCB_CW_EVENT_MASK, &mask);
    const char name[] = "_NET_WM_PID";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(FC, xcb_intern_atom(FC, 0, sizeof name - 1, name), nullptr), &std::free);
    FPidAtom = atom ? atom->atom : 0;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(FC, &xcb_damage_id);
    if (damage && damage->present) {
      std::unique_ptr<xcb_damage_query_version_reply_t, decltype(&std::free)> version(
          xcb_damage_query_version_reply(FC, xcb_damage_query_version(FC, 1, 1), nullptr), &std::free);
      if (version) FDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    }
    xcb_flush(FC);
  }
  ~TMapWatch() { xcb_disconnect(FC); }
  bool Ok() const { return !xcb_connection_has_error(FC) && FPidAtom != 0 && FDamageEvent != 0; }

  // When a window of pid was first seen mapped and first drawn into; nothing
  // after ms, or when the window was on screen before it was seen.
  std::optional<TShown> WaitShown(pid_t pid, int ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    std::optional<Clock::time_point> mapped;
    while (Clock::now() < deadline) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> e(xcb_poll_for_event(FC), &std::free);
      if (!e) {
        usleep(200);
        continue;
      }
      const Clock::time_point at = Clock::now();
      const int type = e->response_type & ~0x80;
      if (type == FDamageEvent) {
        const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e.get());
        // Only the first drawing counts; the window's later ones are not asked for.
        xcb_damage_destroy(FC, d->damage);
        xcb_flush(FC);
        if (mapped && PidOf(d->drawable) == pid) return TShown{*mapped, at};
        continue;
      }
      switch (type) {
        case XCB_CREATE_NOTIFY: {
          // Framing windows get reparented; their own map is seen on them.
          const xcb_window_t w = reinterpret_cast<xcb_create_notify_event_t*>(e.get())->window;
          const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(FC, w, XCB_CW_EVENT_MASK, &mask);
          xcb_damage_create(FC, xcb_generate_id(FC), w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
          xcb_flush(FC);
          // Asked after the damage object was made: a window not yet viewable
          // then cannot have been drawn on screen before it. One that is may
          // have been, so its run does not count.
          if (Viewable(w) && PidOf(w) == pid) return std::nullopt;
          break;
        }
        case XCB_MAP_NOTIFY:
          if (!mapped && PidOf(reinterpret_cast<xcb_map_notify_event_t*>(e.get())->window) == pid) mapped = at;
          break;
        default:
          break;
      }
    }
    return std::nullopt;
  }

private:
  bool Viewable(xcb_window_t w) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> r(
        xcb_get_window_attributes_reply(FC, xcb_get_window_attributes(FC, w), nullptr), &std::free);
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  }
  pid_t PidOf(xcb_window_t w) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(FC, xcb_get_property(FC, 0, w, FPidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4) return -1;
    return static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())));
  }

  xcb_connection_t* FC;
  xcb_window_t FRoot = 0;
  xcb_atom_t FPidAtom = 0;
  int FDamageEvent = 0;
};

struct TSample {
  double Ms = 0;       // to the window mapped
  double PaintMs = 0;  // to its first drawing
  double Mb = 0;
};

// One process from exec to its window mapped, and its memory a second later.
std::optional<TSample> StartUp(const std::vector<std::string>& argv, TMapWatch& watch, const std::string& errFile) {
  TChild child(argv, errFile);
  if (child.Pid <= 0) return std::nullopt;
  const auto shown = watch.WaitShown(child.Pid, 20000);
  if (!shown) return std::nullopt;
  TSample s;
  s.Ms = Ms(shown->Mapped - child.Started);
  s.PaintMs = Ms(shown->Painted - child.Started);
  usleep(1000 * 1000);
  s.Mb = TreeRssKb(child.Pid) / 1024.0;
  return s;
}

// The --first-viewer role: the composer with a message, Send once (at once,
// or --compose-ms N later, as a user finishing the body), the page shown; a
// second later Send again, the second page shown; prints "<ms> <kB> <second ms>".
int FirstViewer(int argc, char** argv) {
  const int composeMs = argc > 3 && std::strcmp(argv[2], "--compose-ms") == 0 ? std::atoi(argv[3]) : 0;
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  setenv(kViewerModuleVariable, VIEWER_MODULE_FILE, 0);
  TApplication app(argc, argv);
  InstallWebResultViewer();
  TComposerWindow form;
  form.Params.clear();  // our arguments are no message file
  form.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const TComposerControls ui = Controls(form);
  ui.FromCombo->SetText("Ann Example <ann@example.org>");
  ui.GroupEdit->SetText("alt.test");
  ui.SubjEdit->SetText("Timing");
  ui.BodyMemo->SetText("A short article.\r\nTwo lines.");
  QElapsedTimer composing;
  composing.start();
  while (composing.elapsed() < composeMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  TPageWatch watch;
  long kb = 0;
  watch.BeforeOk = [&] {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    kb = TreeRssKb(getpid());
  };
  app.installEventFilter(&watch);
  const Clock::time_point pressed = Clock::now();
  ui.SendBtn->click();
  if (!watch.Seen) return 1;
  const double first = Ms(watch.Shown - pressed);
  watch.BeforeOk = nullptr;
  watch.Seen = false;
  settle.restart();
  while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const Clock::time_point again = Clock::now();
  ui.SendBtn->click();
  if (!watch.Seen) return 1;
  std::printf("%.1f %ld %.1f\n", first, kb, Ms(watch.Shown - again));
  return 0;
}

std::string FirstLines(const std::string& file, int lines) {
  std::ifstream in(file);
  std::string out;
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (count < lines) out += "    " + line.substr(0, 160) + "\n";
    ++count;
  }
  return count ? std::to_string(count) + " lines, first:\n" + out : "nothing\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--first-viewer") == 0) return FirstViewer(argc, argv);
  int pairs = 5;
  std::vector<std::string> programs;
  bool startUpOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) programs.push_back(argv[++i]);
    else if (std::strcmp(argv[i], "--start-up-only") == 0) startUpOnly = true;
    else pairs = std::max(1, std::atoi(argv[i]));
  }

  const TTempHome home;
  const TVirtualDisplay screen("1280x1024x24");
  if (screen.Display.empty()) {
    std::fprintf(stderr, "needs Xvfb and openbox\n");
    return 1;
  }
  const std::string display = screen.Display.substr(std::strlen("DISPLAY="));
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  TMapWatch watch(display);
  if (!watch.Ok()) {
    std::fprintf(stderr, "cannot watch the X server\n");
    return 1;
  }

  const TSignedUpService service;
  if (!service.Ok()) {
    std::fprintf(stderr, "the gateway did not start\n");
    return 1;
  }
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

  const std::string errFile = home.Path + "/program-stderr.txt";
  // The empty window, the window with a line of text, the window with a line
  // edit and a text field, the program: each run in turn, the order rotating,
  // so that none always meets a warmer cache.
  if (programs.empty()) programs.push_back(PROGRAM_FILE);
  std::vector<std::vector<std::string>> commands = {
      {BARE_WINDOW_FILE}, {BARE_WINDOW_FILE, "--text"}, {BARE_WINDOW_FILE, "--fields"}};
  const std::size_t firstProgram = commands.size();
  for (const std::string& program : programs) commands.push_back({program});
  std::vector<std::vector<double>> ms(commands.size()), paintMs(commands.size()), mb(commands.size());
  int missed = 0;
  for (int i = 0; i < pairs; ++i) {
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const std::size_t c = (i + k) % commands.size();
      const bool ours = c >= firstProgram;
      std::optional<TSample> s;
      // A run whose window was on screen before the watch saw it is run again.
      for (int attempt = 0; attempt < 3 && !s; ++attempt) {
        s = StartUp(commands[c], watch, ours ? errFile : "/dev/null");
        if (!s) ++missed;
      }
      if (!s) {
        std::fprintf(stderr, "%s: no window was seen mapped and drawn\n", commands[c][0].c_str());
        return 1;
      }
      ms[c].push_back(s->Ms);
      paintMs[c].push_back(s->PaintMs);
      mb[c].push_back(s->Mb);
    }
  }

  // Each first viewer, Send at once and 1 s later, with a bare web view showing
  // a page of the same size, in turn.
  std::vector<double> viewerMs, viewerMb, laterMs, bareViewMs, secondMs, bareSecondMs;
  const int viewerRuns = startUpOnly ? 0 : pairs;
  const std::string self = SelfExecutable();
  const std::string page = home.Path + "/bare-view.htm";
  std::ofstream(page) << "<html><head><title>Posted</title></head><body><p>The article was posted.</p></body></html>";
  for (int i = 0; i < viewerRuns; ++i) {
    const std::string out = home.Path + "/viewer-" + std::to_string(i) + ".txt";
    const std::string laterOut = home.Path + "/viewer-later-" + std::to_string(i) + ".txt";
    const std::string bareOut = home.Path + "/bare-view-" + std::to_string(i) + ".txt";
    const std::string command = "'" + self + "' --first-viewer > '" + out + "' 2>> '" + errFile + "'";
    const std::string later =
        "'" + self + "' --first-viewer --compose-ms 1000 > '" + laterOut + "' 2>> '" + errFile + "'";
    const std::string bare = "'" BARE_VIEW_FILE "' '" + page + "' > '" + bareOut + "' 2>/dev/null";
    std::vector<const std::string*> order{&command, &later, &bare};
    std::rotate(order.begin(), order.begin() + i % 3, order.end());
    for (const std::string* c : order) {
      if (std::system(c->c_str()) != 0) {
        std::fprintf(stderr, "%s: no page was shown\n", c == &bare ? "the bare view" : "the first viewer");
        return 1;
      }
    }
    std::ifstream laterIn(laterOut);
    double laterValue = 0;
    laterIn >> laterValue;
    laterMs.push_back(laterValue);
    std::ifstream in(out);
    double ms = 0, kb = 0, second = 0;
    in >> ms >> kb >> second;
    viewerMs.push_back(ms);
    viewerMb.push_back(kb / 1024);
    secondMs.push_back(second);
    std::ifstream bareIn(bareOut);
    bareIn >> ms >> second;
    bareViewMs.push_back(ms);
    bareSecondMs.push_back(second);
  }

  std::printf("exec to the window mapped, to its first drawing, and its memory a second later, median of %d runs each:\n",
              pairs);
  const char* names[] = {"bare Qt window, empty", "bare window, a line of text", "bare window, line edit + text field"};
  const std::size_t yard = 2;  // the window with a line edit and a text field
  for (std::size_t c = 0; c < commands.size(); ++c)
    std::printf("  %-37s %7.1f ms  %7.1f ms  %6.1f MB   (%.2fx  %.2fx  %.2fx of the line edit + text field)\n",
                c < firstProgram ? names[c] : "program", Median(ms[c]), Median(paintMs[c]), Median(mb[c]),
                Median(ms[c]) / Median(ms[yard]), Median(paintMs[c]) / Median(paintMs[yard]),
                Median(mb[c]) / Median(mb[yard]));
  for (std::size_t c = firstProgram; c < commands.size(); ++c)
    std::printf("  program / window with a line of text  %7.2fx    %7.2fx     %6.2fx   (%s)\n",
                Median(ms[c]) / Median(ms[1]), Median(paintMs[c]) / Median(paintMs[1]), Median(mb[c]) / Median(mb[1]),
                commands[c][0].c_str());
  if (missed) std::printf("  %d runs were run again: the window was on screen before the watch saw it\n", missed);
  if (startUpOnly) {
    std::printf("the program's standard error: %s", FirstLines(errFile, 8).c_str());
    return 0;
  }
  std::printf("first viewer, Send to its page shown, and the memory then (with the engine's processes), median of %d:\n",
              pairs);
  std::printf("  this build      %7.1f ms  %6.1f MB\n", Median(viewerMs), Median(viewerMb));
  std::printf("  Send 1 s later  %7.1f ms\n", Median(laterMs));
  std::printf("  a bare web view %7.1f ms             (this build %.2fx, 1 s later %.2fx)\n", Median(bareViewMs),
              Median(viewerMs) / Median(bareViewMs), Median(laterMs) / Median(bareViewMs));
  std::printf("  second page     %7.1f ms, a second bare view %.1f ms (%.2fx)\n", Median(secondMs),
              Median(bareSecondMs), Median(secondMs) / Median(bareSecondMs));
  std::printf("the program's standard error: %s", FirstLines(errFile, 8).c_str());
  return 0;
}
