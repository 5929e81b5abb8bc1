#pragma once
// A loopback port for a peer that a test starts. Ports are taken below the
// kernel's ephemeral range: a port from that range can be handed to another
// test's outgoing connection between this probe and the peer's own bind.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>

inline int FreeLoopbackPort() {
  int low = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
  const int first = 10000, last = low > first + 1000 ? low - 1 : 30000;
  static std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<int> within(first, last);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = within(pick);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) continue;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}
