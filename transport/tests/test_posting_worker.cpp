// Built twice: as an ordinary test and instrumented for ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "transport/PostingWorker.h"
#include "tests/kit/TestPeers.h"

using namespace peers;
using namespace std::chrono_literals;

namespace {

// Sleeps until the worker reports, as the user-interface thread does.
class TWakeWatch {
public:
  TWakeWatch() {
    SetWorkerWake([this] {
      {
        std::lock_guard lock(FLock);
        ++FWakes;
      }
      FChanged.notify_all();
    });
  }
  ~TWakeWatch() { SetWorkerWake(nullptr); }

  // Waits for the next report (or the time-out); false when none came.
  bool WaitChange(std::chrono::milliseconds limit) {
    std::unique_lock lock(FLock);
    const int seen = FWakes;
    return FChanged.wait_for(lock, limit, [&] { return FWakes != seen; });
  }
  bool WaitUntil(const std::function<bool()>& what, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(FLock);
    while (!what()) {
      int seen = FWakes;
      if (!FChanged.wait_until(lock, end, [&] { return FWakes != seen; })) return what();
    }
    return true;
  }
  int Wakes() {
    std::lock_guard lock(FLock);
    return FWakes;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FWakes = 0;
};

// Runs first: nothing was started in this process yet.
TEST(PostingWorker, NoWorkerYet) {
  EXPECT_TRUE(WorkerDone());
  EXPECT_EQ(WorkerStatus(), "");
  EXPECT_EQ(WorkerPercent(), 0);
  EXPECT_EQ(WorkerAnswer(), "");
  EXPECT_EQ(WorkerError(), "");
  StopWorker();
  ReleaseWorker();
}

TEST(PostingWorker, SuspendedWorkerHasReportedNothing) {
  TPostingWorker worker;
  worker.FormData = "a=1";
  EXPECT_FALSE(worker.Done());
  EXPECT_EQ(worker.Status(), "");
  EXPECT_EQ(worker.Percent(), 0);
}

TEST(PostingWorker, CompleteRequest) {
  TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(20000, 'p'), "text/html");
  });
  TInetScope scope(server.HostText());
  TWakeWatch watch;
  StartWorker("a=1?b=2");
  const std::vector<std::string> known = {"", "Initializing Internet services...", "Connecting...",
                                          "Initializing request...", "Sending request..."};
  std::vector<std::string> shown;
  while (!WorkerDone()) {
    const std::string status = WorkerStatus();
    EXPECT_NE(std::find(known.begin(), known.end(), status), known.end()) << status;
    const int percent = WorkerPercent();
    EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
    watch.WaitChange(1s);
  }
  EXPECT_EQ(WorkerError(), "");
  EXPECT_EQ(WorkerAnswer(), std::string(20000, 'p'));
  EXPECT_EQ(WorkerPercent(), 100);
  EXPECT_EQ(WorkerStatus(), "Sending request...");
  EXPECT_GE(watch.Wakes(), 5);  // four texts and the end, at least

  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Path, "/post.xp");
  EXPECT_EQ(seen[0].Body, "a=1?b=2");
  ReleaseWorker();
}

// The polling interface alone, as the user-interface thread of old used it:
// seeing Done must be enough to read the answer, and a status copy is whole.
TEST(PostingWorker, PollingAloneSeesFinalTexts) {
  TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(30000, 'q'), "text/html");
  });
  TInetScope scope(server.HostText());
  for (int round = 0; round < 3; ++round) {
    StartWorker("x=" + std::to_string(round));
    while (!WorkerDone()) {
      const std::string status = WorkerStatus();
      EXPECT_TRUE(status.empty() || status.back() == '.') << status;
      std::this_thread::yield();
    }
    EXPECT_EQ(WorkerAnswer(), std::string(30000, 'q'));
    EXPECT_EQ(WorkerError(), "");
  }
  ReleaseWorker();
}

TEST(PostingWorker, UnreachableServiceLeavesTheErrorText) {
  TInetScope scope("no-such-host.invalid");
  TWakeWatch watch;
  StartWorker("a=1");
  ASSERT_TRUE(watch.WaitUntil(WorkerDone));
  EXPECT_EQ(WorkerAnswer(), "");
  EXPECT_EQ(WorkerError(), "The server name could not be resolved");
  ReleaseWorker();
}

// A stop wherever the worker is ends it soon with no answer and no error.
TEST(PostingWorker, StopEndsTheWorkerQuietly) {
  TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "slow") {
      std::this_thread::sleep_for(4s);
      res.set_content("late", "text/html");
    } else {
      // A long answer that trickles in.
      res.set_chunked_content_provider("text/html", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 0) std::this_thread::sleep_for(100ms);
        const std::string piece(8192, 'x');
        return offset < 40 * 8192 && sink.write(piece.data(), piece.size());
      });
    }
  });
  TInetScope scope(server.HostText());
  const struct {
    const char* Name;
    const char* Body;
    std::function<bool()> When;
  } cases[] = {
      {"at once", "slow", [] { return true; }},
      {"waiting for the answer", "slow", [] { return WorkerStatus() == "Sending request..."; }},
      {"reading", "trickle", [] { return WorkerPercent() > 0; }},
  };
  for (const auto& c : cases) {
    TWakeWatch watch;
    StartWorker(c.Body);
    ASSERT_TRUE(watch.WaitUntil(c.When)) << c.Name;
    const auto stopped = std::chrono::steady_clock::now();
    StopWorker();
    ASSERT_TRUE(watch.WaitUntil(WorkerDone)) << c.Name;
    // Well before the service would have answered.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s) << c.Name;
    EXPECT_EQ(WorkerAnswer(), "") << c.Name;
    EXPECT_EQ(WorkerError(), "") << c.Name;
  }
  ReleaseWorker();
}

TEST(PostingWorker, NewWorkerReplacesARunningOne) {
  TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "first") std::this_thread::sleep_for(4s);
    res.set_content("page of " + req.body, "text/html");
  });
  TInetScope scope(server.HostText());
  TWakeWatch watch;
  StartWorker("first");
  ASSERT_TRUE(watch.WaitUntil([] { return WorkerStatus() == "Sending request..."; }));
  const auto start = std::chrono::steady_clock::now();
  StartWorker("second");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ASSERT_TRUE(watch.WaitUntil(WorkerDone));
  EXPECT_EQ(WorkerAnswer(), "page of second");
  EXPECT_EQ(WorkerError(), "");
  ReleaseWorker();
  EXPECT_TRUE(WorkerDone());
  EXPECT_EQ(WorkerAnswer(), "");
}

}  // namespace
