#pragma once
#include <unistd.h>

// An owned file descriptor, closed with its owner.
class TFd {
public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  explicit operator bool() const { return FFd >= 0; }
  // Hands the descriptor over, for a close whose result counts.
  int Release() {
    const int f = FFd;
    FFd = -1;
    return f;
  }

private:
  int FFd;
};
