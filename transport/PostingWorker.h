#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "transport/ServiceConnection.h"

// One post to the service on a background thread. The user-interface thread
// only polls the worker's fields through the functions below; the worker
// never touches a window.
class TPostingWorker {
public:
  TPostingWorker();  // suspended: nothing runs until Resume
  // Asks a running thread to stop and waits until its body has ended.
  virtual ~TPostingWorker();
  TPostingWorker(const TPostingWorker&) = delete;
  TPostingWorker& operator=(const TPostingWorker&) = delete;

  void Resume();
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }

  std::string FormData;  // written before Resume, never after
  std::string FetchPath;  // likewise; set: a GET of this path instead of the post

  bool Done() const { return FDone.load(std::memory_order_acquire); }
  // Answer and ErrorText are final, and safe to read, once Done is seen.
  const std::string& Answer() const { return FAnswer; }
  const std::string& ErrorText() const { return FErrorText; }
  long AnswerStatus() const { return FAnswerStatus; }
  const std::string& AnswerType() const { return FAnswerType; }
  const TInetAnswerHead& AnswerHead() const { return FAnswerHead; }
  std::string Status() const;
  std::int32_t Percent() const { return FPercent.load(std::memory_order_relaxed); }

  void ProgressHandler(std::int32_t done, std::int32_t total, bool& stop);
  void StatusHandler(const std::string& text, bool& stop);

protected:
  virtual void Execute();

private:
  void Changed();

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FDone{false};
  std::string FAnswer;
  TInetAnswerHead FAnswerHead;
  mutable std::mutex FStatusLock;  // a copy never meets a half-written text
  std::string FStatus;
  std::atomic<std::int32_t> FPercent{0};
  std::string FErrorText;
  long FAnswerStatus = 0;
  std::string FAnswerType;
  std::thread FThread;
};

// Releases any earlier worker (stopping it and waiting for it), then starts a
// new one posting "/post.xp?" followed by formData.
void StartWorker(const std::string& formData);
// The same for a GET of path (with its query), such as an article's.
void StartFetchWorker(const std::string& path);
void ReleaseWorker();
void StopWorker();  // returns at once
bool WorkerDone();
std::string WorkerStatus();
std::int32_t WorkerPercent();
std::string WorkerAnswer();
std::string WorkerError();
long WorkerAnswerStatus();
std::string WorkerAnswerType();
TInetAnswerHead WorkerAnswerHead();  // of the answer, once done

// Called on the worker's thread after every change of its status, percent or
// done state, so a waiting user-interface thread can sleep until then. Once
// SetWorkerWake returns, the previous function is no longer being called.
void SetWorkerWake(std::function<void()> wake);
