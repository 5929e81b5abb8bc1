#pragma once
#include <chrono>
#include <cstddef>

// Time limits of the gateway's connections, so that slow or idle clients
// cannot keep the workers from everybody else.
struct THttpLimits {
  std::chrono::milliseconds IdleRead{10000};     // longest wait for a client's next bytes, or to send
  std::chrono::milliseconds HeadTime{10000};     // request line and headers, in all
  std::chrono::milliseconds RequestTime{60000};  // headers and body, in all
  std::chrono::milliseconds KeepAlive{5000};     // wait for a connection's next request
  std::size_t RequestsPerConnection = 100;
  std::size_t MaxWorkers = 256;  // the pool grows on demand up to this
};
