#pragma once
// Waiting in a test that runs inside an event's handler (a timer queued into
// a modal window's loop), without a fixed sleep.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs an event loop of its own, round after round, until `done` or `ms` have
// passed; whether `done` came. Unlike processEvents from inside a handler, a
// loop of its own also deletes what was given to deleteLater meanwhile, and the
// web engine's first page does not start without that.
inline bool WaitInLoop(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}
