#pragma once
// stunnel4 as the TLS front of a plain HTTP service on 127.0.0.2:port, with
// one certificate per front. The first front listens on 127.0.0.1 at the
// service's own port, so that the name and port a client gives (localhost:port)
// are the service's own; the others on free ports.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "gateway/tests/InnServer.h"

class TStunnelFront {
public:
  TStunnelFront() = default;
  TStunnelFront(const TStunnelFront&) = delete;
  TStunnelFront& operator=(const TStunnelFront&) = delete;
  ~TStunnelFront() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }

  // Empty on success, else why not. certs: names in tls-certs.sh's folder.
  std::string Start(const std::string& certDir, const std::vector<std::string>& certs, int servicePort) {
    if (::access("/usr/bin/stunnel4", X_OK) != 0) return "stunnel4 is not installed (Debian package stunnel4)";
    FConf = certDir + "/front.conf";
    {
      std::ofstream out(FConf);
      out << "foreground = yes\npid =\ndebug = 5\noutput = " << FConf << ".log\n";
      for (std::size_t i = 0; i < certs.size(); ++i) {
        FPorts.push_back(i == 0 ? servicePort : TInnServer::FreePort());
        out << "[" << certs[i] << "]\naccept = 127.0.0.1:" << FPorts[i] << "\nconnect = 127.0.0.2:" << servicePort
            << "\ncert = " << certDir << "/" << certs[i] << ".pem\nkey = " << certDir << "/" << certs[i] << ".key\n";
      }
    }
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
      ::execl("/usr/bin/stunnel4", "stunnel4", FConf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (const int port : FPorts)
      if (!WaitForPort(port)) return "stunnel4 did not come up; see " + FConf + ".log";
    return {};
  }

  int Port(std::size_t i) const { return FPorts.at(i); }

  // Bytes the front handed on to the service for one certificate's front,
  // from the connections closed so far.
  long long BytesToService(const std::string& cert) const {
    std::ifstream in(FConf + ".log");
    const std::regex closed("\\[" + cert + "\\].*Connection (closed|reset): \\d+ byte\\(s\\) sent to TLS, (\\d+) byte");
    long long n = 0;
    std::smatch m;
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line, m, closed)) n += std::stoll(m[2]);
    return n;
  }

private:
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
      ::usleep(50000);
    }
    return false;
  }

  std::string FConf;
  std::vector<int> FPorts;
  pid_t FPid = -1;
};
