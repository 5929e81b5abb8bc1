#pragma once
// A TLS front (stunnel4) before plain news servers, and test certificates made
// by tls-certs.sh next to this file.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/tests/InnServer.h"

// Makes the certificates into dir; empty on success, else why not.
inline std::string MakeTestCertificates(const std::string& dir) {
  if (::access("/usr/bin/openssl", X_OK) != 0) return "openssl is not installed";
  const std::string cmd = TInnServer::Here() + "/tls-certs.sh " + dir + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? std::string() : "tls-certs.sh failed";
}

class TTlsFront {
public:
  struct TService {
    std::string Cert;  // the name in tls-certs.sh's folder: "good", "wrongname", "stranger"
    int ConnectPort;   // the plain server behind it
    int Port = 0;      // where it takes TLS on 127.0.0.1; a free one when 0, filled by Start
    std::string ConnectHost = "127.0.0.1";
  };

  TTlsFront() = default;
  TTlsFront(const TTlsFront&) = delete;
  TTlsFront& operator=(const TTlsFront&) = delete;
  ~TTlsFront() { Stop(); }

  // Empty on success, else why it could not start.
  std::string Start(const std::string& certDir, std::vector<TService> services) {
    if (::access("/usr/bin/stunnel4", X_OK) != 0) return "stunnel4 is not installed (Debian package stunnel4)";
    FServices = std::move(services);
    const std::string conf = certDir + "/stunnel-" + std::to_string(::getpid()) + "-" + std::to_string(++Count()) + ".conf";
    {
      std::ofstream out(conf);
      // Notices too: each closed connection's byte counts.
      out << "foreground = yes\npid =\ndebug = 5\noutput = " << conf << ".log\n";
      for (std::size_t i = 0; i < FServices.size(); ++i) {
        auto& s = FServices[i];
        if (s.Port == 0) s.Port = TInnServer::FreePort();
        out << "[s" << i << "]\naccept = 127.0.0.1:" << s.Port << "\nconnect = " << s.ConnectHost << ":" << s.ConnectPort
            << "\ncert = " << certDir << "/" << s.Cert << ".pem\nkey = " << certDir << "/" << s.Cert << ".key\n";
      }
    }
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
      ::execl("/usr/bin/stunnel4", "stunnel4", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    FConf = conf;
    for (const auto& s : FServices)
      if (!WaitForPort(s.Port)) return "stunnel4 did not come up; see " + conf + ".log";
    return {};
  }

  // Bytes handed on to the server behind service i, over the connections
  // closed so far.
  long long BytesToServer(std::size_t i) const {
    // "LOG5[7]: Service [s0] accepted connection ..." names connection 7's
    // service; "LOG5[7]: Connection closed: ... M byte(s) sent to socket" ends it.
    std::ifstream in(FConf + ".log");
    const std::regex accepted("LOG\\d\\[(\\d+)\\]: Service \\[s(\\d+)\\] accepted connection");
    const std::regex closed("LOG\\d\\[(\\d+)\\]: Connection (closed|reset): \\d+ byte\\(s\\) sent to TLS, (\\d+) byte");
    std::vector<std::string> ours;
    long long n = 0;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, m, accepted) && std::stoul(m[2]) == i) ours.push_back(m[1]);
      else if (std::regex_search(line, m, closed) && std::find(ours.begin(), ours.end(), m[1].str()) != ours.end())
        n += std::stoll(m[3]);
    }
    return n;
  }

  void Stop() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

  int Port(std::size_t i) const { return FServices.at(i).Port; }

private:
  static int& Count() {
    static int n = 0;
    return n;
  }
  static bool WaitForPort(int port) {
    for (int i = 0; i < 100; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port));
      const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::vector<TService> FServices;
  std::string FConf;
  pid_t FPid = -1;
};
