// The posting gateway as its clients meet it: the sign-up page against nginx
// serving a file of the same size, posts of distinct articles into the spool
// on one keep-alive connection and on a new connection each, posts to INN
// against the same conversation sent straight to INN, a request while one
// address holds 300 silent sockets, and the gateway's memory under load.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "gateway/Article.h"
#include "gateway/Gateway.h"
#include "gateway/Nntp.h"
#include "gateway/tests/GatewayProcess.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/NginxFront.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/StrUtils.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// An HTTP/1.1 client as lean as the servers it measures: one connection,
// reopened when the server ends it, each answer read by its Content-Length.
class TClient {
public:
  explicit TClient(int port, uint32_t from = INADDR_LOOPBACK) : FPort(port), FFrom(from) {}
  ~TClient() { Close(); }
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;

  // The status of the answer to `request`, 0 when none came.
  int Exchange(const std::string& request, bool keepAlive = true) {
    if (FFd < 0 && !Connect()) return 0;
    if (!SendAll(request)) return 0;
    const int status = ReadAnswer();
    if (!keepAlive || FServerCloses || status == 0) Close();
    return status;
  }
  const std::string& Body() const { return FBody; }
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    FBuffer.clear();
  }

private:
  bool Connect() {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval patience{30, 0};  // a lost answer is a failure, not a hang
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // Only for another address: a bind picks its port without knowing the
    // server's, so it cannot take one in TIME_WAIT, and with the many left by
    // the page benchmarks each search costs the client milliseconds.
    if (FFrom != INADDR_LOOPBACK) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(FFrom);
      ::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(FPort));
    if (::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Close();
      return false;
    }
    return true;
  }
  bool SendAll(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(FFd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  int ReadAnswer() {
    while (true) {
      const auto head = FBuffer.find("\r\n\r\n");
      if (head != std::string::npos) {
        const std::string h = AsciiLower(FBuffer.substr(0, head));
        const auto cl = h.find("\r\ncontent-length:");
        const std::size_t length = cl == std::string::npos ? 0 : std::stoul(h.substr(cl + 17));
        if (FBuffer.size() >= head + 4 + length) {
          FServerCloses = h.find("\r\nconnection: close") != std::string::npos;
          FBody = FBuffer.substr(head + 4, length);
          const int status = FBuffer.size() > 12 ? std::atoi(FBuffer.c_str() + 9) : 0;
          FBuffer.erase(0, head + 4 + length);
          return status;
        }
      }
      char b[16384];
      const ssize_t n = ::recv(FFd, b, sizeof b, 0);
      if (n <= 0) return 0;
      FBuffer.append(b, static_cast<std::size_t>(n));
    }
  }

  int FPort;
  uint32_t FFrom;
  int FFd = -1;
  bool FServerCloses = false;
  std::string FBuffer, FBody;
};

std::string Get(int port, const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

std::string PostRequest(int port, const std::string& body) {
  return "POST /post.xp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A post no earlier one matches: the gateway rightly stores a repeated form once.
std::string DistinctPost(int n, const std::string& group = "test.one") {
  return PostBody({{"NG", group}, {"SUB", "Bench " + std::to_string(n) + " " + std::to_string(::getpid())},
                   {"BD", std::string(60, 'x') + "\n" + std::string(60, 'y')}});
}

struct TLoad {
  double PerSecond = 0, P50 = 0, P99 = 0;
  double Requests = 0, Seconds = 0, ClientCpu = 0;  // ClientCpu: CPU seconds of the client threads
  int Failed = 0;
};

double CpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// The CPU seconds and the parent of a process, from /proc/PID/stat.
std::pair<double, pid_t> ProcessCpu(const std::filesystem::path& proc) {
  std::ifstream in(proc / "stat");
  std::string stat;
  if (!std::getline(in, stat)) return {0, 0};
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {0, 0};
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  std::vector<std::string> v;
  while (fields >> f && v.size() < 13) v.push_back(f);
  // After the name: state, ppid, ... utime is the 12th, stime the 13th.
  if (v.size() < 13) return {0, 0};
  return {static_cast<double>(std::stol(v[11]) + std::stol(v[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK)),
          static_cast<pid_t>(std::stol(v[1]))};
}

// CPU seconds of the processes whose parent is `parent`: nginx's workers.
double ChildrenCpuSeconds(pid_t parent) {
  double total = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc"))
    if (const auto [cpu, ppid] = ProcessCpu(e.path()); ppid == parent) total += cpu;
  return total;
}

// `connections` clients, each on a thread of its own, send `request` for `span`.
TLoad Hammer(int port, const std::string& request, int connections, Clock::duration span) {
  std::vector<std::vector<double>> each(static_cast<std::size_t>(connections));
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  std::vector<double> cpu(static_cast<std::size_t>(connections));
  const auto start = Clock::now(), end = start + span;
  for (int c = 0; c < connections; ++c)
    threads.emplace_back([&, c] {
      const double cpu0 = CpuSeconds(RUSAGE_THREAD);
      TClient cl(port);
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        if (cl.Exchange(request) != 200) ++failed;
        each[static_cast<std::size_t>(c)].push_back(Ms(Clock::now() - t0));
      }
      cpu[static_cast<std::size_t>(c)] = CpuSeconds(RUSAGE_THREAD) - cpu0;
    });
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& v : each) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  TLoad l;
  l.Requests = static_cast<double>(all.size());
  l.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  l.PerSecond = l.Requests / l.Seconds;
  for (const double c : cpu) l.ClientCpu += c;
  if (!all.empty()) {
    l.P50 = all[all.size() / 2];
    l.P99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  l.Failed = failed;
  return l;
}

// serverCpu: the server's CPU seconds over the load. Per request, beside the
// client's: a client that costs about what the server does is not what limits it.
void Report(benchmark::State& state, const TLoad& l, double serverCpu) {
  state.counters["requests_per_s"] = l.PerSecond;
  state.counters["p50_ms"] = l.P50;
  state.counters["p99_ms"] = l.P99;
  if (l.Requests > 0) {
    state.counters["server_us_per_req"] = serverCpu * 1e6 / l.Requests;
    state.counters["client_us_per_req"] = l.ClientCpu * 1e6 / l.Requests;
  }
  if (l.Failed) state.SkipWithError((std::to_string(l.Failed) + " requests failed").c_str());
}

// The gateway in-process on loopback, spool in a temporary folder.
struct TBenchGateway {
  explicit TBenchGateway(std::size_t threads = 0, std::optional<TNntpTarget> nntp = std::nullopt) {
    TGatewayOptions o;
    o.SpoolFolder = Dir.Path() + "/spool";
    o.Registration = false;
    if (threads) o.Limits.Threads = threads;
    o.Nntp = nntp;
    Gateway = std::make_unique<TGateway>(o);
    Port = Gateway->Start("127.0.0.1", 0);
  }
  TTempDir Dir;
  std::unique_ptr<TGateway> Gateway;
  int Port = 0;
};

// The sign-up page from the gateway executable with its default settings
// against nginx serving a file of the same bytes, each access log written line
// by line to /dev/null. The two take turns, a second each, four times, so that
// the other work on the machine weighs on both alike.
void BM_SignUpPage(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  TTempDir dir;
  const char* program = std::getenv("PELLOMAR_BENCH_GATEWAY") ? std::getenv("PELLOMAR_BENCH_GATEWAY") : GATEWAY_EXECUTABLE;
  TGatewayProcess gateway({"--listen", "127.0.0.1:0", "--spool", dir.Path() + "/spool", "--no-registration"}, program, true);
  const int port = gateway.Port();
  TClient page(port);
  if (page.Exchange(Get(port, "/rg_enter.xp"), false) != 200) {
    state.SkipWithError("no sign-up page from the gateway");
    return;
  }
  TTempDir www;
  std::ofstream(www.Path() + "/rg_enter.xp", std::ios::binary) << page.Body();
  // The helper's server proxies to the gateway; this exact location serves the file instead.
  TNginxFront nginx;
  const int workers = static_cast<int>(THttpLimits{}.SocketThreads());
  const std::string why = nginx.Start({.Upstreams = {"127.0.0.1:" + std::to_string(port)},
                                       .ServerConfig = "    keepalive_requests 100;\n"
                                                       "    location = /rg_enter.xp {\n      root " + www.Path() +
                                                       ";\n      default_type \"text/html; charset=utf-8\";\n"
                                                       "      access_log /dev/null;\n    }\n",
                                       .Workers = workers});
  if (!why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  TClient check(nginx.Port());
  if (check.Exchange(Get(nginx.Port(), "/rg_enter.xp"), false) != 200 || check.Body() != page.Body()) {
    state.SkipWithError("nginx does not serve the same page");
    return;
  }
  struct TSide {
    int Port;
    std::function<double()> Cpu;
    double Requests = 0, Seconds = 0, ClientCpu = 0, ServerCpu = 0;
    std::vector<double> P50;
    int Failed = 0;
  } sides[] = {{port, [p = "/proc/" + std::to_string(gateway.Pid())] { return ProcessCpu(p).first; }, 0, 0, 0, 0, {}, 0},
               {nginx.Port(), [pid = nginx.Pid()] { return ChildrenCpuSeconds(pid); }, 0, 0, 0, 0, {}, 0}};
  for (auto _ : state) {
    for (int turn = 0; turn < 8; ++turn) {
      TSide& side = sides[turn % 2];
      const double cpu0 = side.Cpu();
      const TLoad l = Hammer(side.Port, Get(side.Port, "/rg_enter.xp"), connections, 1s);
      side.ServerCpu += side.Cpu() - cpu0;
      side.Requests += l.Requests;
      side.Seconds += l.Seconds;
      side.ClientCpu += l.ClientCpu;
      side.P50.push_back(l.P50);
      side.Failed += l.Failed;
    }
    state.SetIterationTime(sides[0].Seconds + sides[1].Seconds);
  }
  const char* names[] = {"gateway", "nginx"};
  for (int i = 0; i < 2; ++i) {
    TSide& side = sides[i];
    std::sort(side.P50.begin(), side.P50.end());
    const std::string n = names[i];
    state.counters[n + "_per_s"] = side.Requests / side.Seconds;
    state.counters[n + "_p50_ms"] = side.P50[side.P50.size() / 2];
    state.counters[n + "_us_per_req"] = side.ServerCpu * 1e6 / side.Requests;
    state.counters[n + "_client_us_per_req"] = side.ClientCpu * 1e6 / side.Requests;
  }
  state.counters["ratio"] = (sides[0].Requests / sides[0].Seconds) / (sides[1].Requests / sides[1].Seconds);
  state.counters["socket_threads"] = workers;
  if (sides[0].Failed || sides[1].Failed) state.SkipWithError("some requests failed");
}
BENCHMARK(BM_SignUpPage)->ArgName("connections")->Arg(1)->Arg(16)->Arg(64)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The same server in this process, with T socket threads: how it scales.
void BM_SignUpPageInProcess(benchmark::State& state) {
  TBenchGateway g(static_cast<std::size_t>(state.range(1)));
  TLoad l;
  double serverCpu = 0;
  for (auto _ : state) {
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    l = Hammer(g.Port, Get(g.Port, "/rg_enter.xp"), static_cast<int>(state.range(0)), 2s);
    serverCpu = CpuSeconds(RUSAGE_SELF) - cpu0 - l.ClientCpu;  // the gateway runs in this process
    state.SetIterationTime(2);
  }
  state.counters["socket_threads"] = static_cast<double>(THttpLimits{.Threads = static_cast<std::size_t>(state.range(1))}.SocketThreads());
  Report(state, l, serverCpu);
}
BENCHMARK(BM_SignUpPageInProcess)->ArgNames({"connections", "threads"})
    ->ArgsProduct({{1, 16, 64}, {1}})->ArgsProduct({{16, 64}, {4, 14}})
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// One client posts distinct articles into the spool, on one keep-alive
// connection (arg 1) or a new connection each (arg 0).
void BM_SpoolPostsOneClient(benchmark::State& state) {
  constexpr int posts = 500;
  const bool keepAlive = state.range(0) != 0;
  TBenchGateway g;
  std::vector<std::string> requests;
  for (int i = 0; i < posts; ++i) requests.push_back(PostRequest(g.Port, DistinctPost(i + 1000000 * keepAlive)));
  std::vector<double> times;
  int failed = 0;
  double seconds = 0;
  for (auto _ : state) {
    TClient cl(g.Port);
    const auto start = Clock::now();
    for (const auto& r : requests) {
      const auto t0 = Clock::now();
      failed += cl.Exchange(r, keepAlive) != 200;
      times.push_back(Ms(Clock::now() - t0));
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
  }
  std::sort(times.begin(), times.end());
  state.counters["posts_per_s"] = posts / seconds;
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p99_ms"] = times[times.size() * 99 / 100];
  std::size_t stored = 0;
  for (const auto& e : std::filesystem::directory_iterator(g.Dir.Path() + "/spool")) stored += e.path().extension() == ".msg";
  if (failed || stored != posts) state.SkipWithError("not every post was stored");
}
BENCHMARK(BM_SpoolPostsOneClient)->ArgName("keep_alive")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// 16 clients at once, each on its keep-alive connection, 100 distinct posts each.
void BM_SpoolPosts16Clients(benchmark::State& state) {
  constexpr int clients = 16, perClient = 100;
  TBenchGateway g;
  std::vector<double> all;
  std::atomic<int> failed{0};
  double seconds = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> each(clients);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        TClient cl(g.Port);
        for (int i = 0; i < perClient; ++i) {
          const std::string r = PostRequest(g.Port, DistinctPost(c * perClient + i + 2000000));
          const auto t0 = Clock::now();
          if (cl.Exchange(r) != 200) ++failed;
          each[c].push_back(Ms(Clock::now() - t0));
        }
      });
    for (auto& t : threads) t.join();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    for (auto& v : each) all.insert(all.end(), v.begin(), v.end());
  }
  std::sort(all.begin(), all.end());
  state.counters["posts_per_s"] = clients * perClient / seconds;
  state.counters["p50_ms"] = all[all.size() / 2];
  state.counters["p99_ms"] = all[all.size() * 99 / 100];
  if (failed) state.SkipWithError("some posts failed");
}
BENCHMARK(BM_SpoolPosts16Clients)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// One private INN for every benchmark of the run; none, and the benchmark
// skipped with the reason, where this machine cannot start one.
TInnServer* SharedInn(benchmark::State& state) {
  static TInnServer inn;
  static std::string reason = inn.Start({"bench.test"});
  if (reason.empty()) return &inn;
  state.SkipWithError(("INN cannot be started: " + reason).c_str());
  return nullptr;
}

// One distinct post through the gateway on the client's keep-alive connection.
bool PostThroughGateway(TClient& cl, int port, int n) {
  return cl.Exchange(PostRequest(port, DistinctPost(n, "bench.test"))) == 200 &&
         cl.Body().find("Your article was posted") != std::string::npos;
}

// The same conversation straight to INN, as the gateway holds it, minus HTTP.
bool PostStraightToInn(int innPort, int n) {
  TArticleFields f{"Ann Example <ann@example.org>", "bench.test", "Bench " + std::to_string(n), "Example Org",
                   std::string(60, 'x') + "\n" + std::string(60, 'y'), "bench", "", ""};
  const TArticle a = BuildArticle(f, std::time(nullptr), MakeMessageId("bench.invalid"));
  TNntpTalk s(innPort);
  s.Line();
  s.Command("MODE READER");
  s.Command("POST");
  const std::string text = DotStuff(a.Text);
  if (s.Command(text.substr(0, text.size() - 2)).rfind("240", 0) != 0) return false;
  s.Command("QUIT");
  return true;
}

void BM_InnThroughGateway(benchmark::State& state) {
  TInnServer* inn = SharedInn(state);
  if (!inn) return;
  TBenchGateway g(0, LoopbackNntp(inn->Port()));
  TClient cl(g.Port);
  int n = 3000000;
  for (auto _ : state) {
    if (!PostThroughGateway(cl, g.Port, ++n)) {
      state.SkipWithError("the gateway did not post");
      break;
    }
  }
}
BENCHMARK(BM_InnThroughGateway)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_InnRawPost(benchmark::State& state) {
  TInnServer* inn = SharedInn(state);
  if (!inn) return;
  int n = 4000000;
  for (auto _ : state) {
    if (!PostStraightToInn(inn->Port(), ++n)) {
      state.SkipWithError("INN did not take the article");
      break;
    }
  }
}
BENCHMARK(BM_InnRawPost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The two above in turn, one post each: INN's own time per post drifts as its
// history and overview grow (by a third over a few thousand posts), so only
// posts made side by side compare the gateway with the bare conversation.
void BM_InnPostsInTurn(benchmark::State& state) {
  TInnServer* inn = SharedInn(state);
  if (!inn) return;
  TBenchGateway g(0, LoopbackNntp(inn->Port()));
  TClient cl(g.Port);
  using TClock = std::chrono::steady_clock;
  std::vector<double> through, straight;
  int n = 5000000;
  const auto timed = [](auto post) {
    const auto t0 = TClock::now();
    const bool ok = post();
    return ok ? std::chrono::duration<double, std::milli>(TClock::now() - t0).count() : -1.0;
  };
  const auto gateway = [&] { return PostThroughGateway(cl, g.Port, ++n); };
  const auto bare = [&] { return PostStraightToInn(inn->Port(), ++n); };
  // The order changes every round (gateway, straight; straight, gateway), so
  // that each follows each as often: what INN does after one post (its reader
  // ending, the article's filing) weighs on the next one alike.
  bool gatewayFirst = true;
  for (auto _ : state) {
    double viaGateway = 0, direct = 0;
    if (gatewayFirst) {
      viaGateway = timed(gateway);
      direct = timed(bare);
    } else {
      direct = timed(bare);
      viaGateway = timed(gateway);
    }
    gatewayFirst = !gatewayFirst;
    if (viaGateway < 0 || direct < 0) {
      state.SkipWithError(viaGateway < 0 ? "the gateway did not post" : "INN did not take the article");
      break;
    }
    through.push_back(viaGateway);
    straight.push_back(direct);
  }
  if (through.empty()) return;
  const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); };
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["gateway_ms"] = mean(through);
  state.counters["straight_ms"] = mean(straight);
  state.counters["ratio"] = mean(through) / mean(straight);
  state.counters["gateway_p50_ms"] = median(through);
  state.counters["straight_p50_ms"] = median(straight);
}
BENCHMARK(BM_InnPostsInTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(6.0);

// A fresh request from 127.0.0.2 while 127.0.0.1 holds `silent` idle sockets:
// new connection, sign-up page, close.
void BM_RequestBesideSilentSockets(benchmark::State& state) {
  TBenchGateway g;
  std::vector<int> silent;
  for (int i = 0; i < state.range(0); ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(g.Port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    silent.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);
  std::vector<double> times;
  const std::string request = Get(g.Port, "/rg_enter.xp");
  for (auto _ : state) {
    TClient cl(g.Port, INADDR_LOOPBACK + 1);
    const auto t0 = Clock::now();
    const int status = cl.Exchange(request, false);
    times.push_back(Ms(Clock::now() - t0));
    if (status != 200) {
      state.SkipWithError("no answer beside the silent sockets");
      break;
    }
  }
  for (const int fd : silent) ::close(fd);
  std::sort(times.begin(), times.end());
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_RequestBesideSilentSockets)->ArgName("silent")->Arg(0)->Arg(300)->Iterations(200)->Unit(benchmark::kMillisecond);

// The gateway executable under a mixed load (sign-up page, previews and, with
// posts:1, posts of distinct articles into the spool; 16 connections) for PELLOMAR_BENCH_SOAK_SECONDS
// (default 300); its resident memory every tenth of the run, printed as a
// table, and the growth after the first tenth in all and over the second half.
// PELLOMAR_BENCH_GATEWAY names another gateway executable to measure.
// A line of /proc/PID/status in kB: "VmRSS", "RssAnon" (the heap, stacks), "RssFile" (code and libraries).
long ResidentKiB(pid_t pid, const std::string& what = "VmRSS") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(what + ":", 0) == 0) return std::atol(line.c_str() + what.size() + 1);
  return 0;
}

void BM_GatewayMemoryUnderLoad(benchmark::State& state) {
  const char* env = std::getenv("PELLOMAR_BENCH_SOAK_SECONDS");
  const int seconds = env ? std::atoi(env) : 300;
  const bool posts = state.range(0) != 0;  // 0: pages and previews only, nothing stored
  TTempDir dir;
  int out[2];
  if (::pipe(out) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);  // the access log
    const char* program = std::getenv("PELLOMAR_BENCH_GATEWAY") ? std::getenv("PELLOMAR_BENCH_GATEWAY") : GATEWAY_EXECUTABLE;
    ::execl(program, program, "--listen", "127.0.0.1:0", "--spool", (dir.Path() + "/spool").c_str(),
            "--no-registration", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) line += c;
  ::close(out[0]);
  const auto at = line.find("127.0.0.1:");
  const int port = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 10);
  std::atomic<long> requests{0}, stored{0};
  std::atomic<int> failed{0};
  struct TSample {
    double Seconds;
    long Kib, Anon, File, Requests, Stored;
  };
  std::vector<TSample> samples;
  for (auto _ : state) {
    const auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int c = 0; c < 16; ++c)
      threads.emplace_back([&, c] {
        TClient cl(port);
        for (int i = 0; Clock::now() < end; ++i) {
          const int kind = posts ? i % 3 : i % 2;
          std::string r = kind == 0   ? Get(port, "/rg_enter.xp")
                          : kind == 1 ? PostRequest(port, PostBody({{"SUB", "Preview " + std::to_string(i)}}, true))
                                      : PostRequest(port, DistinctPost(c * 10000000 + i + 5000000));
          const bool ok = cl.Exchange(r) == 200;
          failed += !ok;
          stored += ok && kind == 2;
          ++requests;
        }
      });
    for (int tenth = 1; tenth <= 10; ++tenth) {
      std::this_thread::sleep_until(start + std::chrono::seconds(seconds) * tenth / 10);
      samples.push_back({std::chrono::duration<double>(Clock::now() - start).count(), ResidentKiB(pid),
                         ResidentKiB(pid, "RssAnon"), ResidentKiB(pid, "RssFile"), requests, stored});
    }
    for (auto& t : threads) t.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::printf("posts:%d  seconds  VmRSS_kB  RssAnon_kB  RssFile_kB  requests  articles_stored\n", posts);
  for (const auto& s : samples)
    std::printf("        %7.0f  %8ld  %10ld  %10ld  %8ld  %8ld\n", s.Seconds, s.Kib, s.Anon, s.File, s.Requests, s.Stored);
  std::fflush(stdout);
  if (samples.size() == 10) {
    const TSample &early = samples[0], &half = samples[4], &late = samples[9];
    state.counters["requests"] = static_cast<double>(late.Requests);
    state.counters["rss_early_kB"] = static_cast<double>(early.Kib);
    state.counters["rss_end_kB"] = static_cast<double>(late.Kib);
    state.counters["growth_kB"] = static_cast<double>(late.Kib - early.Kib);
    state.counters["growth_second_half_kB"] = static_cast<double>(late.Kib - half.Kib);
    if (late.Stored > early.Stored)
      state.counters["octets_per_article"] = static_cast<double>(late.Kib - early.Kib) * 1024 / static_cast<double>(late.Stored - early.Stored);
  }
  if (!port || failed) state.SkipWithError("the gateway did not answer every request");
}
BENCHMARK(BM_GatewayMemoryUnderLoad)->ArgName("posts")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace

BENCHMARK_MAIN();
