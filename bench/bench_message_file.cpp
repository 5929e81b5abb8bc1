// Saving and loading a message with a 10 MB body, against copying the same
// file with cp (which reads and writes it once, like a save plus a load).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/MessageFile.h"

namespace {

constexpr std::size_t BodySize = 10 * 1024 * 1024;

struct TScratch {
  std::filesystem::path Dir;
  TScratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pmrbenchXXXXXX").string();
    Dir = mkdtemp(tmpl.data());
  }
  ~TScratch() { std::filesystem::remove_all(Dir); }
};

TMessageTexts BigMessage() {
  TMessageTexts t;
  t.From = "someone@example.org";
  t.Groups = "alt.test,misc.test";
  t.Subject = "A long one";
  t.Signature = "-- \r\nsomeone";
  t.Body.reserve(BodySize);
  while (t.Body.size() + 64 <= BodySize) t.Body += "The quick brown fox jumps over the lazy dog, again and again.\r\n";
  t.Body.resize(BodySize, 'x');
  return t;
}

void BM_SaveMessage(benchmark::State& state) {
  TScratch scratch;
  const TMessageTexts message = BigMessage();
  const std::string name = (scratch.Dir / "big.PMR").string();
  for (auto _ : state) WriteMessageFile(name, message, true);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BodySize));
}

void BM_LoadMessage(benchmark::State& state) {
  TScratch scratch;
  const std::string name = (scratch.Dir / "big.PMR").string();
  WriteMessageFile(name, BigMessage(), true);
  TMessageTexts back;
  for (auto _ : state) {
    ReadMessageFile(name, back);
    benchmark::DoNotOptimize(back.Body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BodySize));
}

void BM_SaveAndLoadMessage(benchmark::State& state) {
  TScratch scratch;
  const TMessageTexts message = BigMessage();
  const std::string name = (scratch.Dir / "big.PMR").string();
  TMessageTexts back;
  for (auto _ : state) {
    WriteMessageFile(name, message, true);
    ReadMessageFile(name, back);
    benchmark::DoNotOptimize(back.Body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BodySize));
}

void BM_CopyWithCp(benchmark::State& state) {
  TScratch scratch;
  const std::string from = (scratch.Dir / "big.PMR").string();
  const std::string to = (scratch.Dir / "copy.PMR").string();
  WriteMessageFile(from, BigMessage(), true);
  // Only our own scratch paths go into the command line.
  const std::string command = "cp '" + from + "' '" + to + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BodySize));
}

}  // namespace

BENCHMARK(BM_SaveMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAndLoadMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
