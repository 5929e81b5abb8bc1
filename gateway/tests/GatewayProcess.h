#pragma once
// The gateway executable as a child process of a test.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

// The gateway as a child process; its first output line names the port.
class TGatewayProcess {
public:
  // `program`: another build of the gateway (a benchmark's yardstick).
  // `quiet`: its access log goes nowhere, so a long run never fills the pipe.
  explicit TGatewayProcess(std::vector<std::string> args, std::string program = GATEWAY_EXECUTABLE, bool quiet = false) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
      ::dup2(out[1], 1);
      ::dup2(quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      std::vector<char*> argv{program.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    FOut = out[0];
    FErr = err[0];
  }
  ~TGatewayProcess() {
    Kill(SIGKILL);
    if (FOut >= 0) ::close(FOut);
    if (FErr >= 0) ::close(FErr);
  }
  static std::string ReadAll(int fd) {
    std::string s;
    char b[4096];
    ssize_t n;
    while ((n = ::read(fd, b, sizeof b)) > 0) s.append(b, static_cast<std::size_t>(n));
    return s;
  }
  std::string FirstLine() {
    std::string s;
    char c;
    while (::read(FOut, &c, 1) == 1 && c != '\n') s += c;
    return s;
  }
  int Port() {
    std::smatch m;
    const std::string l = FirstLine();
    return std::regex_search(l, m, std::regex("listening on http://[^ ]*:(\\d+)/")) ? std::stoi(m[1]) : 0;
  }
  // Exit status after it ended by itself, with everything it wrote.
  int Wait(std::string* out = nullptr, std::string* err = nullptr) {
    if (out) *out = ReadAll(FOut);
    if (err) *err = ReadAll(FErr);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t Pid() const { return FPid; }
  void Signal(int sig) const { ::kill(FPid, sig); }
  void Kill(int sig) {
    if (FPid <= 0) return;
    ::kill(FPid, sig);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

private:
  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
};
