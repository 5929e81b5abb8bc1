// The work of one keystroke in the message body: the command state and the
// encoded size of a 1 MiB body; and one recovery copy of such a message.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/Application.h"
#include "support/core/AtomicFile.h"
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

void Fill(TComposerWindow& form, std::size_t bodySize) {
  form.FromCombo->SetText("me@example.org");
  form.GroupEdit->SetText("a.test,b.test");
  form.SubjEdit->SetText("Subject");
  form.BodyMemo->SetText(MixedBody(bodySize));
}

void BM_UpdateCommandState(benchmark::State& state) {
  TComposerWindow form;
  form.show();
  Fill(form, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    form.UpdateCommandState();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UpdateCommandState)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A key typed at the end of the body, through the window's own event handling:
// the edit, the change handler, the command state and the recovery copy's timer.
void BM_Keystroke(benchmark::State& state) {
  TComposerWindow form;
  form.show();
  Fill(form, static_cast<std::size_t>(state.range(0)));
  form.BodyMemo->setFocus();
  form.BodyMemo->moveCursor(QTextCursor::End);
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(form.BodyMemo, &key);
  }
  form.Recovery().Discard();
  form.Recovery().Flush();
}
BENCHMARK(BM_Keystroke)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// What a recovery write costs the user-interface thread: the nine texts taken
// from the controls and handed to the writer.
void BM_RecoverySnapshot(benchmark::State& state) {
  TComposerWindow form;
  Fill(form, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(form.MessageTexts());
}
BENCHMARK(BM_RecoverySnapshot)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// What the writer's own thread does with them: the message file built, written
// to a temporary file, flushed to disk and renamed over the copy.
void BM_RecoveryWrite(benchmark::State& state) {
  TMessageTexts texts;
  texts.From = "me@example.org";
  texts.Groups = "a.test,b.test";
  texts.Subject = "Subject";
  texts.Body = MixedBody(static_cast<std::size_t>(state.range(0)));
  const std::string copy = TRecoveryCopy::Folder() + "/bench-recovery.PMR";
  for (auto _ : state) {
    if (!WriteFileAtomically(copy, EncodeMessageFile(texts, true), 0600)) state.SkipWithError("write failed");
  }
  std::filesystem::remove(copy);
}
BENCHMARK(BM_RecoveryWrite)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole write as the composer asks for it, until the copy is on disk.
void BM_RecoveryWriteNow(benchmark::State& state) {
  TComposerWindow form;
  Fill(form, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    form.Recovery().Changed();
    form.Recovery().WriteNow();
    form.Recovery().Flush();
  }
  form.Recovery().Discard();
  form.Recovery().Flush();
}
BENCHMARK(BM_RecoveryWriteNow)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Recovery copies go to a folder of the run's own, never the user's.
  char state[] = "/tmp/pellomar-bench-state-XXXXXX";
  if (!mkdtemp(state)) return 1;
  setenv("XDG_STATE_HOME", state, 1);
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(state);
  return 0;
}
