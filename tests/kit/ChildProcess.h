#pragma once
// Child processes for the tests that need a program of their own: a virtual X
// server, a window manager, the composer itself, or this test program run
// again as a child.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// A child process with `env` added to this one's, killed and reaped when the
// guard goes. Its output goes to /dev/null except the descriptor kept; with
// `pipeOut` its standard output is read through ReadLine.
struct TProcess {
  pid_t Pid = -1;
  int Out = -1;

  TProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1,
           bool pipeOut = false) {
    int out[2] = {-1, -1};
    if (pipeOut && ::pipe(out) != 0) return;
    Pid = ::fork();
    if (Pid != 0) {
      if (pipeOut) {
        ::close(out[1]);
        Out = out[0];
      }
      return;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    const int null = ::open("/dev/null", O_WRONLY);
    if (pipeOut) ::dup2(out[1], 1);
    else if (keepFd != 1) ::dup2(null, 1);
    if (keepFd != 2) ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  TProcess(const TProcess&) = delete;
  TProcess& operator=(const TProcess&) = delete;

  // One line of the child's output, without its break; empty at its end.
  std::string ReadLine() {
    std::string line;
    char c;
    while (Out >= 0 && ::read(Out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // The exit code; -1 when it ended by a signal.
  int Wait() {
    int status = 0;
    if (::waitpid(Pid, &status, 0) != Pid) return -1;
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends it at once, as a crash or a power cut would, and reaps it.
  void Kill() {
    if (Pid <= 0) return;
    ::kill(Pid, SIGKILL);
    Wait();
  }
  ~TProcess() {
    if (Out >= 0) ::close(Out);
    if (Pid <= 0) return;
    ::kill(Pid, SIGTERM);
    ::waitpid(Pid, nullptr, 0);
  }
};

// A virtual X server on a free display, with a window manager on it.
// Display is "DISPLAY=:n"; empty when either program is missing or the
// server did not start.
struct TVirtualDisplay {
  std::string Display;
  std::vector<std::unique_ptr<TProcess>> Programs;

  explicit TVirtualDisplay(const char* screen = "1280x900x24") {
    const std::string xvfb = FindProgram("Xvfb"), wm = FindProgram("openbox");
    if (xvfb.empty() || wm.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    // The server picks a free display and writes its number to the pipe.
    Programs.push_back(std::make_unique<TProcess>(
        std::vector<std::string>{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        std::vector<std::string>{}));
    ::close(fds[1]);
    std::string number;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(fds[0]);
    if (number.empty()) return;
    Display = "DISPLAY=:" + number;
    Programs.push_back(std::make_unique<TProcess>(std::vector<std::string>{wm}, std::vector<std::string>{Display}));
  }
  // The window manager goes before the server it runs on.
  ~TVirtualDisplay() {
    while (!Programs.empty()) Programs.pop_back();
  }
};
