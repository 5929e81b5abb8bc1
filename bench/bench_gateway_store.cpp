// What the state store costs: posts per second into INN from 16 clients
// through today's gateway (its files) as the yardstick, one gateway on
// SQLite and two on PostgreSQL, in the same run; and the latency of the
// resend key's write that comes before each hand-off.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/StateStore.h"
#include "gateway/tests/GatewayProcess.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/PostgresServer.h"
#include "gateway/tests/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kClients = 16, kPerClient = 40;

TInnServer* SharedInn(std::string& why) {
  static TInnServer inn;
  static std::string reason = inn.Start({"bench.test"});
  why = reason;
  return reason.empty() ? &inn : nullptr;
}

// Durable, as a site runs it.
TPostgresServer* SharedPostgres(std::string& why) {
  static TPostgresServer server;
  static std::string reason = server.Start(true);
  why = reason;
  return reason.empty() ? &server : nullptr;
}

std::string Register(httplib::Client& c) {
  auto r = c.Post("/rg_enter.xp", "name=Bench&email=bench%40example.org", "application/x-www-form-urlencoded");
  std::smatch m;
  const std::string cookie = r ? r->get_header_value("Set-Cookie") : "";
  return std::regex_search(cookie, m, std::regex("^CVREG=([0-9a-f]+);")) ? m[1].str() : std::string();
}

// 16 registered clients, each on its own keep-alive connection to a gateway
// in turn, post distinct articles; posts per second, or 0 when one failed.
double Load(const std::vector<int>& ports) {
  static std::atomic<int> run{0};
  const int thisRun = ++run;
  std::vector<std::string> cookies;
  for (int c = 0; c < kClients; ++c) {
    httplib::Client cl("127.0.0.1", ports[static_cast<std::size_t>(c) % ports.size()]);
    cookies.push_back(Register(cl));
    if (cookies.back().empty()) return 0;
  }
  std::atomic<int> failed{0};
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c)
    threads.emplace_back([&, c] {
      httplib::Client cl("127.0.0.1", ports[static_cast<std::size_t>(c) % ports.size()]);
      for (int i = 0; i < kPerClient; ++i) {
        const std::string sub = "Run " + std::to_string(thisRun) + " client " + std::to_string(c) + " post " + std::to_string(i);
        // A keep-alive connection the gateway closed as the next request went
        // out is tried again: the same form, so at most "already posted".
        auto post = [&] {
          return cl.Post("/post.xp", {{"Cookie", "CVREG=" + cookies[static_cast<std::size_t>(c)]}},
                         PostBody({{"SUB", sub}, {"NG", "bench.test"}}), "application/x-www-form-urlencoded");
        };
        auto r = post();
        for (int attempt = 1; attempt < 3 && !r; ++attempt) r = post();
        if ((!r || r->status != 200) && ++failed == 1)
          std::fprintf(stderr, "a post failed: %s\n", r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str());
      }
    });
  for (auto& t : threads) t.join();
  const double secs = std::chrono::duration<double>(Clock::now() - start).count();
  return failed ? 0 : kClients * kPerClient / secs;
}

enum TStore { kFiles, kSqlite, kPostgres };

// Posts per second through one set-up: today's gateway on its files, one on
// SQLite, or two on one PostgreSQL; 0 when it failed, with `why`.
double Measure(TStore store, int innPort, const std::string& yardstick, const std::string& database, std::string& why) {
  TTempDir dir;
  std::vector<std::unique_ptr<TGatewayProcess>> gateways;
  std::vector<int> ports;
  for (int g = 0; g < (store == kPostgres ? 2 : 1); ++g) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--spool", dir.Path() + "/spool" + std::to_string(g),
                                  "--nntp", "127.0.0.1:" + std::to_string(innPort),
                                  "--max-posts-per-hour", "1000000", "--max-posts-per-day", "1000000",
                                  "--max-signups-per-hour", "0"};
    if (store == kPostgres) args.insert(args.end(), {"--database", database});
    gateways.push_back(std::make_unique<TGatewayProcess>(args, store == kFiles ? yardstick : GATEWAY_EXECUTABLE, true));
    ports.push_back(gateways.back()->Port());
    if (ports.back() <= 0) {
      why = "a gateway did not start";
      return 0;
    }
  }
  const double rate = Load(ports);
  if (rate <= 0) why = "some posts failed";
  return rate;
}

// The three set-ups take turns within each iteration, so a machine whose
// load changes treats them alike.
void BM_InnPosts16Clients(benchmark::State& state) {
  std::string why;
  TInnServer* inn = SharedInn(why);
  if (!inn) return state.SkipWithError(("INN cannot be started: " + why).c_str());
  const char* yardstick = std::getenv("PELLOMAR_YARDSTICK_GATEWAY");
  if (!yardstick || ::access(yardstick, X_OK) != 0)
    return state.SkipWithError("PELLOMAR_YARDSTICK_GATEWAY names no gateway of the build before the store");
  TPostgresServer* pg = SharedPostgres(why);
  if (!pg) return state.SkipWithError(("PostgreSQL cannot be started: " + why).c_str());
  double total[3] = {0, 0, 0};
  int runs = 0;
  for (auto _ : state) {
    const std::string name = "bench" + std::to_string(runs);
    if (!pg->CreateDatabase(name).empty()) return state.SkipWithError("cannot make the database");
    double seconds = 0;
    for (int k = 0; k < 3; ++k) {
      const auto store = static_cast<TStore>((k + runs) % 3);
      const double rate = Measure(store, inn->Port(), yardstick, pg->Url(name), why);
      if (rate <= 0) return state.SkipWithError(why.c_str());
      total[store] += rate;
      seconds += kClients * kPerClient / rate;
    }
    state.SetIterationTime(seconds);
    ++runs;
  }
  state.counters["files_posts_per_s"] = total[kFiles] / runs;
  state.counters["sqlite_posts_per_s"] = total[kSqlite] / runs;
  state.counters["postgres2_posts_per_s"] = total[kPostgres] / runs;
  state.counters["sqlite_x"] = total[kSqlite] / total[kFiles];
  state.counters["postgres2_x"] = total[kPostgres] / total[kFiles];
}
BENCHMARK(BM_InnPosts16Clients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The write that must reach the store before an article is handed on, with
// a new form key each time.
void BM_ResendKeyWrite(benchmark::State& state) {
  TTempDir dir;
  std::string database, why;
  if (state.range(0) == kPostgres) {
    TPostgresServer* pg = SharedPostgres(why);
    if (!pg) return state.SkipWithError(("PostgreSQL cannot be started: " + why).c_str());
    if (!pg->CreateDatabase("resend").empty()) return state.SkipWithError("cannot make the database");
    database = pg->Url("resend");
  }
  const auto store = OpenStateStore(database, dir.Path());
  std::vector<double> ms;
  long n = 0;
  const std::time_t now = std::time(nullptr);
  for (auto _ : state) {
    const std::string key = "form " + std::to_string(++n);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(store->ResendMessageId(key, "<" + std::to_string(n) + "@bench.example>", now, ResendWindowSeconds));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_ResendKeyWrite)->ArgName("sqlite_postgres")->Arg(kSqlite)->Arg(kPostgres)->Iterations(3000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
