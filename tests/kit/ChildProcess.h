#pragma once
// Child processes for the tests: peer servers, a virtual X server and its
// window manager, the composer itself, or this test program run again.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A program as a child process, ended with SIGTERM and reaped when it goes.
class TChildProcess {
public:
  // Where the child's output goes: read by the test through ReadLine (error
  // output stays the test's), shared with the test's own, or dropped.
  enum class TOutput { Piped, Shared, Dropped };

  // A peer server: its first output line (servers name their port there) is
  // read before the constructor returns.
  TChildProcess(const std::string& program, std::vector<std::string> args)
      : TChildProcess(program, std::move(args), {}, TOutput::Piped) {
    FFirstLine = ReadLine();
    CloseOutput();
  }
  // Any program, with `env` ("NAME=value") added to the test's environment.
  TChildProcess(const std::string& program, std::vector<std::string> args, const std::vector<std::string>& env,
                TOutput output) {
    int out[2] = {-1, -1};
    if (output == TOutput::Piped && ::pipe(out) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      if (output == TOutput::Piped) {
        ::dup2(out[1], 1);
        ::close(out[0]);
      } else if (output == TOutput::Dropped) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    if (output == TOutput::Piped) {
      ::close(out[1]);
      FOut = out[0];
    }
  }
  ~TChildProcess() {
    CloseOutput();
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  const std::string& FirstLine() const { return FFirstLine; }
  // The next line of piped output, without its break; empty at its end.
  std::string ReadLine() {
    std::string line;
    char c;
    while (FOut >= 0 && ::read(FOut, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Waits for the end; the exit code, or -1 after a signal.
  int Wait() {
    int status = 0;
    if (FPid <= 0 || ::waitpid(FPid, &status, 0) != FPid) return -1;
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends it at once, as a crash or a power cut would, and reaps it.
  void Kill() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    Wait();
  }

private:
  void CloseOutput() {
    if (FOut >= 0) ::close(FOut);
    FOut = -1;
  }
  pid_t FPid = -1;
  int FOut = -1;
  std::string FFirstLine;
};

// The program's path on PATH; empty when it is not installed.
inline std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// The running test program, to start again as a child.
inline std::string SelfExecutable() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  return std::string(self, static_cast<std::size_t>(n));
}

// A virtual X server on a free display, with a window manager on it.
// Display is "DISPLAY=:n"; empty when either program is missing or the
// server did not start.
struct TVirtualDisplay {
  std::string Display;
  std::vector<std::unique_ptr<TChildProcess>> Programs;

  explicit TVirtualDisplay(const char* screen = "1280x900x24") {
    const std::string xvfb = FindProgram("Xvfb"), wm = FindProgram("openbox");
    if (xvfb.empty() || wm.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    // The server picks a free display and writes its number to the pipe.
    Programs.push_back(std::make_unique<TChildProcess>(
        xvfb, std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        std::vector<std::string>{}, TChildProcess::TOutput::Dropped));
    ::close(fds[1]);
    std::string number;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(fds[0]);
    if (number.empty()) return;
    Display = "DISPLAY=:" + number;
    Programs.push_back(std::make_unique<TChildProcess>(wm, std::vector<std::string>{}, std::vector<std::string>{Display},
                                                       TChildProcess::TOutput::Dropped));
    WaitForWindowManager();
  }
  // The window manager goes before the server it runs on.
  ~TVirtualDisplay() {
    while (!Programs.empty()) Programs.pop_back();
  }

private:
  // A window mapped before the manager runs is taken over unfocused, and the
  // keys a test types then go nowhere. The manager announces itself on the
  // root window once it manages the screen.
  void WaitForWindowManager() const {
    const std::string xprop = FindProgram("xprop");
    if (xprop.empty()) return;
    const std::string check = "'" + xprop + "' -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'";
    // A deadline, not a count: on a loaded machine each probe itself takes long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      TChildProcess probe("/bin/sh", {"-c", check}, {Display}, TChildProcess::TOutput::Dropped);
      if (probe.Wait() == 0) return;
      ::usleep(20 * 1000);
    }
  }
};
