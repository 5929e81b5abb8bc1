#pragma once
// Waiting in tests without a fixed sleep: the event loop runs meanwhile.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the event loop until `done` or `ms` have passed; whether `done` came.
inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Runs the event loop for `ms`.
inline void Settle(int ms) { WaitUntil([] { return false; }, ms); }
