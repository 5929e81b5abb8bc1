// The route workers: the next job goes to the worker that went idle last,
// no more threads than the limit run, and what is posted runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "gateway/WorkerPool.h"

namespace {
using namespace std::chrono_literals;

// Idleness is a state a worker stays in, so waiting for it is no race.
bool IdleCount(const TWorkerPool& pool, std::size_t n) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (pool.Idle() != n)
    if (std::chrono::steady_clock::now() > end) return false;
    else std::this_thread::yield();
  return true;
}

TEST(WorkerPool, TheWorkerThatWentIdleLastTakesTheNextJob) {
  TWorkerPool pool(4);
  std::promise<void> releaseA, releaseB;
  std::promise<std::thread::id> a, b;
  pool.Post([&, gate = releaseA.get_future().share()] {
    a.set_value(std::this_thread::get_id());
    gate.wait();
  });
  pool.Post([&, gate = releaseB.get_future().share()] {
    b.set_value(std::this_thread::get_id());
    gate.wait();
  });
  const auto idA = a.get_future().get(), idB = b.get_future().get();
  ASSERT_NE(idA, idB) << "the second job found the first worker busy";
  releaseA.set_value();
  ASSERT_TRUE(IdleCount(pool, 1));
  releaseB.set_value();
  ASSERT_TRUE(IdleCount(pool, 2));
  for (int i = 0; i < 3; ++i) {
    std::promise<std::thread::id> next;
    pool.Post([&] { next.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(next.get_future().get(), idB) << "job " << i;
    ASSERT_TRUE(IdleCount(pool, 2));
  }
  EXPECT_EQ(pool.Threads(), 2u);
}

TEST(WorkerPool, RunsNoMoreThreadsThanItsLimitAndEveryJobPostedEvenAfterOneThrows) {
  TWorkerPool pool(2);
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  std::atomic<int> running{0}, most{0}, done{0};
  for (int i = 0; i < 6; ++i)
    pool.Post([&, i] {
      const int now = ++running;
      for (int m = most; m < now && !most.compare_exchange_weak(m, now);) {
      }
      gate.wait();
      --running;
      ++done;
      if (i == 0) throw std::runtime_error("a failing job");
    });
  // Held until two run at once, so that a third would have to run beside them.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (running < 2 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  open.set_value();
  pool.Join();
  EXPECT_EQ(done, 6);
  EXPECT_EQ(most, 2);
  EXPECT_EQ(pool.Threads(), 2u);
}
}  // namespace
