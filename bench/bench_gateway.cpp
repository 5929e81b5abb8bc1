// The posting gateway: posts into the spool from 16 clients at once, and one
// post to INN through the gateway against a raw NNTP POST to the same INN.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "gateway/tests/InnServer.h"
#include "gateway/tests/TestSupport.h"
#include "gateway/Article.h"
#include "gateway/Gateway.h"
#include "gateway/Nntp.h"

namespace {
using Clock = std::chrono::steady_clock;

// 16 clients, each with its own keep-alive connection, post 100 articles each.
void BM_SpoolPosts16Clients(benchmark::State& state) {
  constexpr int clients = 16, perClient = 100;
  const std::string body = PostBody({{"BD", std::string(60, 'x') + "\n" + std::string(60, 'y')}});
  double totalSeconds = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    TTempDir dir;
    TGatewayOptions o;
    o.SpoolFolder = dir.Path() + "/spool";
    o.Registration = false;
    TGateway g(o);
    const int port = g.Start("127.0.0.1", 0);
    std::vector<std::vector<double>> each(clients);
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        httplib::Client cl("127.0.0.1", port);
        for (int i = 0; i < perClient; ++i) {
          const auto t0 = Clock::now();
          auto r = cl.Post("/post.xp", body, "application/x-www-form-urlencoded");
          if (!r || r->status != 200) ++failed;
          each[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
      });
    for (auto& t : threads) t.join();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(secs);
    totalSeconds += secs;
    for (auto& v : each) latencies.insert(latencies.end(), v.begin(), v.end());
    if (failed) state.SkipWithError("some posts failed");
  }
  std::sort(latencies.begin(), latencies.end());
  const std::size_t n = latencies.size();
  state.counters["posts_per_s"] = static_cast<double>(n) / totalSeconds;
  state.counters["p50_ms"] = n ? latencies[n / 2] : 0;
  state.counters["p99_ms"] = n ? latencies[std::min(n - 1, n * 99 / 100)] : 0;
}
BENCHMARK(BM_SpoolPosts16Clients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

TInnServer* SharedInn(std::string& why) {
  static TInnServer inn;
  static std::string reason = inn.Start({"bench.test"});
  why = reason;
  return reason.empty() ? &inn : nullptr;
}

void BM_InnThroughGateway(benchmark::State& state) {
  std::string why;
  TInnServer* inn = SharedInn(why);
  if (!inn) {
    state.SkipWithError(("INN cannot be started: " + why).c_str());
    return;
  }
  TTempDir dir;
  TGatewayOptions o;
  o.SpoolFolder = dir.Path() + "/spool";
  o.Registration = false;
  TNntpTarget t;
  t.Host = "127.0.0.1";
  t.Port = inn->Port();
  o.Nntp = t;
  TGateway g(o);
  httplib::Client cl("127.0.0.1", g.Start("127.0.0.1", 0));
  const std::string body = PostBody({{"NG", "bench.test"}});
  for (auto _ : state) {
    auto r = cl.Post("/post.xp", body, "application/x-www-form-urlencoded");
    if (!r || r->status != 200) {
      state.SkipWithError("the gateway did not post");
      break;
    }
  }
}
BENCHMARK(BM_InnThroughGateway)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same article over a fresh connection, as the gateway does it, minus HTTP.
void BM_InnRawPost(benchmark::State& state) {
  std::string why;
  TInnServer* inn = SharedInn(why);
  if (!inn) {
    state.SkipWithError(("INN cannot be started: " + why).c_str());
    return;
  }
  TArticleFields f{"Ann Example <ann@example.org>", "bench.test", "Hello", "Example Org", "Line one\nLine two", "bench", "", ""};
  for (auto _ : state) {
    const TArticle a = BuildArticle(f, std::time(nullptr), MakeMessageId("bench.invalid"));
    TNntpTalk s(inn->Port());
    s.Line();
    s.Command("MODE READER");
    s.Command("POST");
    const std::string text = DotStuff(a.Text);
    if (s.Command(text.substr(0, text.size() - 2)).rfind("240", 0) != 0) {
      state.SkipWithError("INN did not take the article");
      break;
    }
    s.Command("QUIT");
  }
}
BENCHMARK(BM_InnRawPost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}  // namespace

BENCHMARK_MAIN();
