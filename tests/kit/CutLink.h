#pragma once
// A TCP relay to a real server that cuts the first connection once the
// client has sent a whole article (the line "." ends it): the server has
// it, the client never hears back.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "tests/kit/TestPeers.h"

class TCutLink {
public:
  explicit TCutLink(int targetPort) : FTarget(targetPort), FServer([this](int fd) { Relay(fd); }) {}
  int Port() const { return FServer.Port(); }
  bool Cut() const { return FCut; }

private:
  static bool SendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      n -= static_cast<std::size_t>(sent);
    }
    return true;
  }
  void Relay(int client) {
    const int server = peers::ConnectLoopback(FTarget);
    if (server < 0) return;
    const bool cutThis = !FCut;
    std::string fromClient;
    for (;;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(fds, 2, 60000) <= 0) break;
      char buf[8192];
      if (fds[0].revents) {
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0 || !SendAll(server, buf, static_cast<std::size_t>(n))) break;
        fromClient.append(buf, static_cast<std::size_t>(n));
        if (cutThis && fromClient.find("\r\n.\r\n") != std::string::npos) {
          FCut = true;
          break;
        }
      }
      if (fds[1].revents) {
        const ssize_t n = ::recv(server, buf, sizeof buf, 0);
        if (n <= 0 || !SendAll(client, buf, static_cast<std::size_t>(n))) break;
      }
    }
    // The client only gets the end; the server has the article and is heard
    // out, so that no reset takes it away before it is filed.
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_WR);
    char buf[4096];
    for (pollfd p{server, POLLIN, 0}; ::poll(&p, 1, 10000) > 0 && ::recv(server, buf, sizeof buf, 0) > 0;) {
    }
    ::close(server);
  }

  int FTarget;
  std::atomic<bool> FCut{false};
  peers::TRawServer FServer;  // last: its thread stops before the rest goes
};
