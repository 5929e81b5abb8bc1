/*
 * Runs a service request on its own thread and lets another thread poll it. StartWorker stores the
 * request in a new worker and resumes it; Execute then posts or fetches, with the handlers
 * carrying progress out and the stop flag back in. Status travels under a lock and percent as an
 * atomic, while the answer fields are written without a lock and may be read once FDone is set.
 * The free functions share gCurrentWorker without a lock, so they belong on a single thread.
 */
#include "transport/PostingWorker.h"

#include <memory>

#include "support/core/Exceptions.h"
#include "transport/ServiceConnection.h"
#include "support/core/StrUtils.h"

namespace {

// Declared before the worker so that a worker ending at exit still finds them.
std::mutex gWakeLock;
std::function<void()> gWake;

std::unique_ptr<TPostingWorker> gCurrentWorker;

}  // namespace

void SetWorkerWake(std::function<void()> wake) {
  std::lock_guard lock(gWakeLock);
  gWake = std::move(wake);
}

TPostingWorker::TPostingWorker() = default;

TPostingWorker::~TPostingWorker() {
  if (FThread.joinable()) {
    Terminate();
    FThread.join();
  }
}

void TPostingWorker::Resume() {
  if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

std::string TPostingWorker::Status() const {
  std::lock_guard lock(FStatusLock);
  return FStatus;
}

// Calls the wake while holding gWakeLock, which is what makes SetWorkerWake wait out a running
// call. The wake must therefore not call SetWorkerWake itself, as the lock is not recursive.
void TPostingWorker::Changed() {
  std::lock_guard lock(gWakeLock);
  if (gWake) gWake();
}

void TPostingWorker::ProgressHandler(std::int32_t done, std::int32_t total, bool& stop) {
  // With done 50 of total 200 this gives 25. The exchange returns the previous percent, so further
  // reports that still come to 25 wake nobody.
  const std::int32_t percent = MulDiv(done, 100, total);
  if (FPercent.exchange(percent, std::memory_order_relaxed) != percent) Changed();
  stop = Terminated();
}

void TPostingWorker::StatusHandler(const std::string& text, bool& stop) {
  {
    std::lock_guard lock(FStatusLock);
    FStatus = text;
  }
  // Called after the inner block has released FStatusLock, so the wake never runs under that lock.
  Changed();
  stop = Terminated();
}

void TPostingWorker::Execute() {
  FAnswer.clear();
  InetProgressHandler = [this](std::int32_t done, std::int32_t total, bool& stop) { ProgressHandler(done, total, stop); };
  InetStatusHandler = [this](const std::string& text, bool& stop) { StatusHandler(text, stop); };
  InetStopCheck = [this] { return Terminated(); };
  try {
    try {
      if (FetchPath.empty()) InetPost("/post.xp?" + FormData);
      else InetGet(FetchPath);
      FAnswerStatus = InetAnswerStatus();
      FAnswerType = InetAnswerType();
      // A stop, or a read that gives false, drops whatever part of the answer had arrived.
      if (Terminated() || !InetRead(FAnswer)) FAnswer.clear();
      FAnswerHead = InetAnswerHead();
    } catch (...) {
      InetCloseRequest();
      throw;
    }
    InetCloseRequest();
  } catch (const EAbort&) {
    FAnswer.clear();
    FErrorText.clear();
  } catch (const std::exception& e) {
    // Anything else, not only the program's own failures: an exception must
    // not leave the thread, and the caller shows the text.
    FAnswer.clear();
    FErrorText = e.what();
  }
  // Set after the result fields: the release store pairs with the acquire in Done, so a thread
  // that sees true also sees them. The wake has to follow it, or the woken thread could find the
  // worker still running and go back to sleep.
  FDone.store(true, std::memory_order_release);
  Changed();
  InetProgressHandler = nullptr;
  InetStatusHandler = nullptr;
  InetStopCheck = nullptr;
}

namespace {
void StartWorker(const std::string& formData, const std::string& fetchPath) {
  ReleaseWorker();
  auto worker = std::make_unique<TPostingWorker>();
  worker->FormData = formData;
  worker->FetchPath = fetchPath;
  gCurrentWorker = std::move(worker);
  gCurrentWorker->Resume();
}
}  // namespace

void StartWorker(const std::string& formData) { StartWorker(formData, std::string()); }

void StartFetchWorker(const std::string& path) { StartWorker(std::string(), path); }

void ReleaseWorker() {
  if (!gCurrentWorker) return;
  StopWorker();
  gCurrentWorker.reset();
}

void StopWorker() {
  if (gCurrentWorker) gCurrentWorker->Terminate();
}

// No worker counts as done, so a loop waiting for the end does not hang without one.
bool WorkerDone() { return !gCurrentWorker || gCurrentWorker->Done(); }

std::string WorkerStatus() { return gCurrentWorker ? gCurrentWorker->Status() : std::string(); }

std::int32_t WorkerPercent() { return gCurrentWorker ? gCurrentWorker->Percent() : 0; }

std::string WorkerAnswer() {
  return gCurrentWorker && gCurrentWorker->Done() ? gCurrentWorker->Answer() : std::string();
}

TInetAnswerHead WorkerAnswerHead() {
  return gCurrentWorker && gCurrentWorker->Done() ? gCurrentWorker->AnswerHead() : TInetAnswerHead{};
}

std::string WorkerError() {
  return gCurrentWorker && gCurrentWorker->Done() ? gCurrentWorker->ErrorText() : std::string();
}

long WorkerAnswerStatus() { return gCurrentWorker && gCurrentWorker->Done() ? gCurrentWorker->AnswerStatus() : 0; }

std::string WorkerAnswerType() {
  return gCurrentWorker && gCurrentWorker->Done() ? gCurrentWorker->AnswerType() : std::string();
}
