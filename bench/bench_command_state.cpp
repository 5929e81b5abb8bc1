// The work of one keystroke in the message body: the command state and the
// encoded size of a 1 MiB body.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "support/Application.h"
#include "composer/ComposerWindow.h"

namespace {

std::string MixedBody(std::size_t size) {
  static const std::string line = "Hello, world: 100% of 2 x 3.5 = 7! caf\xC3\xA9 <a href=\"x\">&amp;</a>\r\n";
  std::string body;
  body.reserve(size + line.size());
  while (body.size() < size) body += line;
  body.resize(size);
  return body;
}

void BM_UpdateCommandState(benchmark::State& state) {
  TComposerWindow form;
  form.show();
  form.FromCombo->SetText("me@example.org");
  form.GroupEdit->SetText("a.test,b.test");
  form.SubjEdit->SetText("Subject");
  form.BodyMemo->SetText(MixedBody(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    form.UpdateCommandState();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UpdateCommandState)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
