#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The threads for the routes that may wait. A job goes to the worker that
// went idle last, whose stack and code are still in the caches and whose
// processor may still be awake; a first-in-first-out wake-up would pick the
// coldest. Threads are made as jobs come, up to the limit; more jobs queue.
class TWorkerPool {
public:
  explicit TWorkerPool(std::size_t most);
  ~TWorkerPool();  // Join
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  void Post(std::function<void()> job);
  // Runs every job posted, then ends the threads.
  void Join();
  std::size_t Threads() const;
  std::size_t Idle() const;

private:
  struct TWorker {
    std::condition_variable Wake;
    std::function<void()> Job;  // handed over while the worker is idle
    bool Listed = false;        // in FIdle
    std::thread Thread;
  };
  void Add(std::function<void()> job);
  void Run(TWorker& w);

  const std::size_t FMost;
  mutable std::mutex FLock;  // guards what follows
  std::vector<std::unique_ptr<TWorker>> FAll;
  std::vector<TWorker*> FIdle;  // the last to go idle at the back
  std::deque<std::function<void()>> FQueue;
  bool FStopping = false;
};
