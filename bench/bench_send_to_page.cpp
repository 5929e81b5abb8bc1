// From pressing Send to the first answer page shown in the result viewer,
// with the posting gateway on loopback: the first viewer of a run (which
// starts the web engine) and the later ones. A timing loop, not Google
// Benchmark: the first viewer happens once per process.
//   bench_send_to_page [later-runs] [--compose-ms N]
// N: the time between the message becoming sendable and Send, as a user
// finishes the body; 0, the default, presses Send at that very moment.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/PageWatch.h"
#include "bench/SignedUpService.h"
#include "tests/kit/TempHome.h"
#include "support/Application.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "transport/viewer/WebResult.h"

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  int later = 20, composeMs = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--compose-ms") == 0 && i + 1 < argc) composeMs = std::max(0, std::atoi(argv[++i]));
    else later = std::max(1, std::atoi(argv[i]));
  }
  const TTempHome home;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  setenv(kViewerModuleVariable, VIEWER_MODULE_FILE, 0);
  TApplication app(argc, argv);
  InstallWebResultViewer();

  const TSignedUpService service;
  if (!service.Ok()) {
    std::fprintf(stderr, "the gateway did not start\n");
    return 1;
  }

  TComposerWindow form;
  form.Params.clear();  // our argument is no message file
  form.show();
  QCoreApplication::processEvents();
  const TComposerControls ui = Controls(form);
  ui.FromCombo->SetText("Ann Example <ann@example.org>");
  ui.GroupEdit->SetText("alt.test");
  ui.SubjEdit->SetText("Timing");
  ui.BodyMemo->SetText("A short article.\r\nTwo lines.");
  if (!ui.SendBtn->isEnabled()) {
    std::fprintf(stderr, "Send is not enabled\n");
    return 1;
  }
  QElapsedTimer composing;
  composing.start();
  while (composing.elapsed() < composeMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

  TPageWatch watch;
  app.installEventFilter(&watch);
  std::vector<double> times, opened;
  for (int i = 0; i <= later; ++i) {
    watch.Seen = false;
    const Clock::time_point pressed = Clock::now();
    ui.SendBtn->click();
    if (!watch.Seen) {
      std::fprintf(stderr, "run %d: no page was shown\n", i);
      return 1;
    }
    times.push_back(Ms(watch.Shown - pressed));
    opened.push_back(Ms(watch.Opened - pressed));
  }
  form.hide();

  const auto report = [](const char* what, const std::vector<double>& t) {
    std::vector<double> rest(t.begin() + 1, t.end());
    std::sort(rest.begin(), rest.end());
    std::printf("%s: first of the run %.1f ms; later (%zu) median %.1f ms, min %.1f ms, max %.1f ms\n", what,
                t.front(), rest.size(), rest[rest.size() / 2], rest.front(), rest.back());
  };
  report("Send to page shown ", times);
  report("Send to viewer open", opened);
  return 0;
}
