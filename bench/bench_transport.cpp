// The network layer against the curl tool on the same local server, and the
// processor time the whole program spends while a request waits.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <chrono>

#include "tests/kit/TestPeers.h"
#include "transport/ServiceConnection.h"
#include "transport/PostRunner.h"
#include "transport/ProgressDialog.h"

using namespace peers;
using namespace std::chrono_literals;

namespace {

const std::string kBody = [] {
  std::string b = "DOSEND=1&FROM=someone%40example.org&GROUPS=alt.test&SUBJECT=Benchmark&BODY=";
  while (b.size() < 2048) b += "Line+of+text%0D%0A";
  return b;
}();
const std::string kPage(4096, 'p');

TRecordingServer& Server() {
  static TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "wait") std::this_thread::sleep_for(3s);
    if (req.body == "cancel") std::this_thread::sleep_for(2s);
    res.set_content(kPage, "text/html");
  });
  return server;
}

void BM_InetPostRead(benchmark::State& state) {
  TInetScope scope(Server().HostText());
  std::string text;
  InetPost("/post.xp?" + kBody);  // opens the connection
  InetRead(text);
  InetCloseRequest();
  for (auto _ : state) {
    InetPost("/post.xp?" + kBody);
    InetRead(text);
    InetCloseRequest();
    benchmark::DoNotOptimize(text.data());
  }
  if (text != kPage) state.SkipWithError("wrong answer");
}
BENCHMARK(BM_InetPostRead)->Unit(benchmark::kMicrosecond);

// One curl run posting the body to `count` addresses over one connection.
double CurlRunSeconds(const std::string& bodyFile, int count) {
  const std::string url = "http://" + Server().HostText() + "/post.xp";
  std::vector<std::string> args = {"curl", "-s", "-H", "Content-type: application/x-www-form-urlencoded", "-H", "Expect:",
                                   "--data-binary", "@" + bodyFile};
  for (int i = 0; i < count; ++i) args.push_back(url);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

// Per request: the difference of a long and a one-request run, so that the
// tool's start-up is not counted.
void BM_CurlPostRead(benchmark::State& state) {
  TTempDir dir;
  const std::string bodyFile = dir.Path() + "/body";
  std::ofstream(bodyFile) << kBody;
  const int count = 400;
  for (auto _ : state) {
    const double one = CurlRunSeconds(bodyFile, 1);
    const double many = CurlRunSeconds(bodyFile, count + 1);
    if (one < 0 || many < 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime((many - one) / count);
  }
}
BENCHMARK(BM_CurlPostRead)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The whole process while the worker waits 3 s for the answer and the
// user-interface thread keeps the progress dialog up.
void BM_WaitForAnswerCpu(benchmark::State& state) {
  TInetScope scope(Server().HostText());
  for (auto _ : state) {
    const double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const TPostResult r = RunPost("wait");
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.Answer != kPage) state.SkipWithError("wrong answer");
    state.counters["cpu_percent_of_core"] = 100.0 * (ProcessCpuSeconds() - cpu) / wall;
  }
}
BENCHMARK(BM_WaitForAnswerCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// From the Cancel click to the end of the run, with the worker waiting.
void BM_CancelLatency(benchmark::State& state) {
  TInetScope scope(Server().HostText());
  for (auto _ : state) {
    std::chrono::steady_clock::time_point clicked;
    QTimer::singleShot(300, [&] {
      clicked = std::chrono::steady_clock::now();
      if (ProgressDialog()) ProgressDialog()->CancelButton->click();
    });
    const TPostResult r = RunPost("cancel");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count());
    if (!r.Cancelled) state.SkipWithError("not cancelled");
  }
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  InetClose();
  return 0;
}
