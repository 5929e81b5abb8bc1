#include "transport/PostRunner.h"

#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <functional>

#include "transport/PostingWorker.h"
#include "support/core/Exceptions.h"
#include "transport/ProgressDialog.h"
#include "support/core/Texts.h"

namespace {

// Lives on the user-interface thread; the worker posts to it, Cancel calls it.
class TWaker : public QObject {
public:
  QEventLoop Loop;
  bool Pending = false;       // something changed since the last look
  std::atomic<bool> Posted{false};  // a wake is on its way; coalesces a flood

  void Wake() {
    Posted.store(false);
    Pending = true;
    Loop.quit();
  }
  // Worker thread.
  void PostWake() {
    if (!Posted.exchange(true)) QMetaObject::invokeMethod(this, [this] { Wake(); }, Qt::QueuedConnection);
  }
};

// The worker's reports go to the waker until this ends.
class TWakeScope {
public:
  explicit TWakeScope(TWaker& waker) { SetWorkerWake([&waker] { waker.PostWake(); }); }
  ~TWakeScope() { SetWorkerWake(nullptr); }
  TWakeScope(const TWakeScope&) = delete;
  TWakeScope& operator=(const TWakeScope&) = delete;
};

// Stops the worker however the run ends (before its progress level closes).
class TWorkerRun {
public:
  explicit TWorkerRun(const std::function<void()>& start) { start(); }
  ~TWorkerRun() { StopWorker(); }
  TWorkerRun(const TWorkerRun&) = delete;
  TWorkerRun& operator=(const TWorkerRun&) = delete;
};

// The worker that start begins, driven with the progress dialog to its end.
TPostResult RunWorker(const std::function<void()>& start) {
  TPostResult result;
  TWaker waker;
  TWakeScope wakes(waker);
  const TProgressScope level(TrText("PostRunner", "Processing request..."));
  if (TProgressDialog* dialog = ProgressDialog())
    QObject::connect(dialog, &TProgressDialog::CancelClicked, &waker, [&waker] { waker.Wake(); });
  const TWorkerRun run(start);
  for (;;) {
    waker.Pending = false;
    if (WorkerDone()) break;
    SetProgressText(WorkerStatus());
    if (!SetProgressPercent(WorkerPercent(), 100)) {
      result.Cancelled = true;
      StopWorker();
    }
    // A wake handled inside the dialog's calls above already ended any wait.
    if (waker.Pending || WorkerDone()) continue;
    waker.Loop.exec();
  }
  result.Answer = WorkerAnswer();
  result.Error = WorkerError();
  result.Head = WorkerAnswerHead();
  result.Status = WorkerAnswerStatus();
  result.ContentType = WorkerAnswerType();
  return result;
}

}  // namespace

TPostResult RunPost(const std::string& body) {
  return RunWorker([&body] { StartWorker(body); });
}

TPostResult RunFetch(const std::string& path) {
  return RunWorker([&path] { StartFetchWorker(path); });
}

TPostResult RunPostOrRaise(const std::string& body) {
  TPostResult r = RunPost(body);
  if (!r.Error.empty()) throw Exception(r.Error);
  return r;
}
