#pragma once
#include <sys/socket.h>

// httplib's listeners set SO_REUSEPORT, with which Linux may hand a bind to
// port 0 a port that another listener of the same user already holds, and
// then deals the connections out between the two. A listener of ours takes
// SO_REUSEADDR only, so its port is its own.
inline void ExclusiveListenSocket(int sock) {
  const int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}
