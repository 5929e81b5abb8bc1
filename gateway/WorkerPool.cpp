#include "gateway/WorkerPool.h"

#include <algorithm>
#include <system_error>

TWorkerPool::TWorkerPool(std::size_t most) : FMost(std::max<std::size_t>(1, most)) {
  // One thread from the start, idle before it runs, so a job can always be run.
  std::lock_guard lock(FLock);
  Add({});
  FAll.back()->Listed = true;
  FIdle.push_back(FAll.back().get());
}

TWorkerPool::~TWorkerPool() { Join(); }

// Under the lock.
void TWorkerPool::Add(std::function<void()> job) {
  auto& w = *FAll.emplace_back(std::make_unique<TWorker>());
  w.Job = std::move(job);
  try {
    w.Thread = std::thread([this, &w] { Run(w); });
  } catch (const std::system_error&) {
    job = std::move(w.Job);
    FAll.pop_back();
    if (FAll.empty()) throw;
    if (job) FQueue.push_back(std::move(job));  // the threads there are take it
  }
}

void TWorkerPool::Post(std::function<void()> job) {
  std::unique_lock lock(FLock);
  if (!FIdle.empty()) {
    TWorker* w = FIdle.back();
    FIdle.pop_back();
    w->Listed = false;
    w->Job = std::move(job);
    lock.unlock();
    w->Wake.notify_one();
  } else if (FAll.size() < FMost && !FStopping) {
    Add(std::move(job));
  } else {
    FQueue.push_back(std::move(job));
  }
}

void TWorkerPool::Run(TWorker& w) {
  std::unique_lock lock(FLock);
  while (true) {
    if (!w.Job && !FQueue.empty()) {
      w.Job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    if (!w.Job) {
      if (FStopping) {
        if (w.Listed) FIdle.erase(std::find(FIdle.begin(), FIdle.end(), &w));
        w.Listed = false;
        return;
      }
      if (!w.Listed) {
        w.Listed = true;
        FIdle.push_back(&w);
      }
      w.Wake.wait(lock, [&] { return w.Job || FStopping; });
      continue;
    }
    std::function<void()> job = std::move(w.Job);
    w.Job = nullptr;
    lock.unlock();
    try {
      job();
    } catch (...) {
      // a job reports its own failures; one that throws must not end the worker
    }
    job = nullptr;  // what it holds goes outside the lock
    lock.lock();
  }
}

void TWorkerPool::Join() {
  std::vector<TWorker*> all;
  {
    std::lock_guard lock(FLock);
    FStopping = true;
    for (auto& w : FAll) all.push_back(w.get());
  }
  for (TWorker* w : all) w->Wake.notify_one();
  for (TWorker* w : all)
    if (w->Thread.joinable()) w->Thread.join();
}

std::size_t TWorkerPool::Threads() const {
  std::lock_guard lock(FLock);
  return FAll.size();
}

std::size_t TWorkerPool::Idle() const {
  std::lock_guard lock(FLock);
  return FIdle.size();
}
