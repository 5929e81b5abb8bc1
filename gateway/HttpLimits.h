#pragma once
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>

// Limits of the gateway's connections, so that slow, idle or greedy clients
// cannot keep the server from everybody else.
struct THttpLimits {
  std::chrono::milliseconds IdleRead{10000};     // longest wait for a client's next bytes, or to send
  std::chrono::milliseconds HeadTime{10000};     // request line and headers, in all
  std::chrono::milliseconds RequestTime{60000};  // headers and body, in all
  std::chrono::milliseconds KeepAlive{5000};     // wait for a connection's next request
  std::size_t RequestsPerConnection = 100;
  std::size_t HeadBytes = 16 * 1024;             // request line and headers
  std::size_t TargetBytes = 8192;                // the request line's path and query
  std::size_t BodyBytes = 1024 * 1024;           // what a route may be given
  std::size_t DrainBytes = 16 * 1024 * 1024;     // up to this, a larger body is read and dropped so the client sees the answer
  std::size_t ConnectionsPerAddress = 64;        // open connections from one client address
  // Socket threads, each with its own connections; 0: half the cores the
  // gateway may run on, at most kMostThreads. The routes that wait have workers.
  std::size_t Threads = 0;
  static constexpr std::size_t kMostThreads = 8;
  std::size_t SocketThreads() const {
    if (Threads) return Threads;
    cpu_set_t cores;
    const std::size_t n = sched_getaffinity(0, sizeof cores, &cores) == 0 ? static_cast<std::size_t>(CPU_COUNT(&cores))
                                                                        : std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(n / 2, 1, kMostThreads);
  }
  std::size_t Workers = 64;                      // for the routes, which may wait on a news server
};
