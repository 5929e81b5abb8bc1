#pragma once
// A private news server for tests and benchmarks, started by inn-instance.sh
// next to this file. Start() says why when this machine cannot run one.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/kit/FreePort.h"

class TInnServer {
public:
  static std::string Here() {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/'));
  }

  TInnServer() = default;
  TInnServer(const TInnServer&) = delete;
  TInnServer& operator=(const TInnServer&) = delete;
  ~TInnServer() { Stop(); }

  // Empty on success, else the reason it could not start.
  // tlsDir: a folder made by tls-certs.sh; readers then get STARTTLS.
  std::string Start(const std::vector<std::string>& groups, const std::string& tlsDir = "") {
    // A port can still be taken between the probe and innd's bind; then
    // innd fails or comes up without its listener, and a new port is tried.
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      why = StartOnce(groups, tlsDir);
      if (why.empty() && Greets()) return {};
      if (why.empty()) why = "innd did not answer on port " + std::to_string(FPort);
      Stop();
    }
    return why;
  }

  void Stop() {
    if (FRoot.empty()) return;
    std::system((Script() + " stop " + FRoot + "/inn >/dev/null 2>&1").c_str());
    std::system(("rm -rf " + FRoot).c_str());
    FRoot.clear();
    FRunning = false;
  }

  // ctlinnd with its arguments ("throttle testing", "go testing"); true when it worked.
  bool Control(const std::string& args) const {
    return !FRoot.empty() && std::system((Script() + " ctl " + FRoot + "/inn " + args + " >/dev/null 2>&1").c_str()) == 0;
  }

  int Port() const { return FPort; }
  bool Running() const { return FRunning; }

  static int FreePort() { return FreeLoopbackPort(); }

private:
  std::string StartOnce(const std::vector<std::string>& groups, const std::string& tlsDir) {
    char tmpl[] = "/tmp/gateway-inn.XXXXXX";
    if (!::mkdtemp(tmpl)) return "cannot make a folder for the news server";
    FRoot = tmpl;
    ::chmod(FRoot.c_str(), 0755);  // the news user must reach its files
    FPort = FreePort();
    std::string cmd = (tlsDir.empty() ? std::string() : "INN_TLS_DIR='" + tlsDir + "' ") + Script() + " start " + FRoot + "/inn " + std::to_string(FPort);
    for (const auto& g : groups) cmd += " " + g;
    cmd += " > " + FRoot + "/start.out 2>&1";
    const int rc = std::system(cmd.c_str());
    if (rc != 0) {
      std::string why = ReadFile(FRoot + "/start.out");
      Stop();
      return why.empty() ? "inn-instance.sh failed" : why;
    }
    FRunning = true;
    return {};
  }

  // The listener answers with a greeting line.
  bool Greets() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(FPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char code[3] = {};
    const bool greeted = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                         ::recv(fd, code, sizeof code, MSG_WAITALL) == 3 && code[0] == '2';
    ::close(fd);
    return greeted;
  }

  static std::string Script() { return Here() + "/inn-instance.sh"; }
  static std::string ReadFile(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      std::fclose(f);
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  std::string FRoot;
  int FPort = 0;
  bool FRunning = false;
};
