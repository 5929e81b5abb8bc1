// The work of one keystroke in the message body: the command state and the
// encoded size of a 1 MiB body, the whole keystroke with spelling on and off,
// and the checks before a send of a 1 MiB message; one recovery copy of such a
// message, and what the copy and a Send refused as too big cost the window's
// thread at 10 MiB, against a keystroke in a bare editor holding the same text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "support/Application.h"
#include "composer/ComposerSpelling.h"
#include "support/core/AtomicFile.h"
#include "composer/ComposerWindow.h"
#include "composer/SendChecks.h"
#include "tests/kit/ComposerControls.h"
#include "composer/PostChecks.h"
#include "composer/SpellCheck.h"
#include "tests/kit/ScriptedDialogs.h"

// Bytes asked of the allocator, so that a benchmark can tell whether a step copied the body.
std::atomic<std::size_t> gAllocated{0};

void* operator new(std::size_t size) {
  gAllocated += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
  const TComposerControls ui = Controls(form);
  ui.FromCombo->SetText("me@example.org");
  ui.GroupEdit->SetText("a.test,b.test");
  ui.SubjEdit->SetText("Subject");
  ui.BodyMemo->SetText(MixedBody(bodySize));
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

void SendKey(QWidget* target, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

// One keystroke in a word in the middle of a 1 MiB body, a letter and then
// Backspace in turn, with the window's change handling, the highlighter's work
// on the changed block and the repaint. range(1): spelling on (the en_US
// dictionary) or off (no dictionary).
void BM_KeystrokeInBody(benchmark::State& state) {
  SetDictionaryFolders(state.range(1) ? std::vector<std::string>{"/usr/share/hunspell"} : std::vector<std::string>{});
  // The account check at start asks its question here; it is answered No.
  TScriptedDialogs dialogs;
  TComposerWindow form;
  form.show();
  const TComposerControls ui = Controls(form);
  ui.Spelling->FinishLoading();
  if (state.range(1) && !ui.Spelling->Speller().Ready()) {
    state.SkipWithError("no en_US dictionary in /usr/share/hunspell");
    return;
  }
  Fill(form, static_cast<std::size_t>(state.range(0)));
  QCoreApplication::processEvents();
  QTextCursor c(ui.BodyMemo->document()->findBlockByNumber(ui.BodyMemo->document()->blockCount() / 2));
  c.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 2);  // inside "Hello"
  // Entering a field the user has not edited selects it whole: focus first.
  ui.BodyMemo->setFocus();
  QCoreApplication::processEvents();
  ui.BodyMemo->setTextCursor(c);
  const int before = ui.BodyMemo->document()->characterCount();
  SendKey(ui.BodyMemo, Qt::Key_X, QStringLiteral("x"));
  if (ui.BodyMemo->document()->characterCount() != before + 1) {
    state.SkipWithError("the keystroke did not reach the body");
    return;
  }
  SendKey(ui.BodyMemo, Qt::Key_Backspace, QString());
  bool letter = true;
  for (auto _ : state) {
    if (letter) SendKey(ui.BodyMemo, Qt::Key_X, QStringLiteral("x"));
    else SendKey(ui.BodyMemo, Qt::Key_Backspace, QString());
    letter = !letter;
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_KeystrokeInBody)->Args({1 << 20, 1})->Args({1 << 20, 0})->Unit(benchmark::kMillisecond);

// The checks of a message whose body is 1 MiB: the pure pass over the texts,
// and the window's whole step before a send (reading the fields, the subject's
// spelling, the checks; nothing found, so nothing asked).
void BM_PostChecks(benchmark::State& state) {
  TPostCheckInput in;
  in.From = "Ann <ann@example.org>";
  in.Groups = "alt.test,alt.test.d";
  in.Subject = "A subject";
  in.Body = MixedBody(static_cast<std::size_t>(state.range(0)));
  in.Signature = "-- \r\nAnn";
  for (auto _ : state) benchmark::DoNotOptimize(PostFindings(in));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PostChecks)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ConfirmSend(benchmark::State& state) {
  SetDictionaryFolders({"/usr/share/hunspell"});
  TScriptedDialogs dialogs;
  TComposerWindow form;
  Fill(form, static_cast<std::size_t>(state.range(0)));
  TSendChecks checks(form);
  for (auto _ : state) {
    if (!checks.Confirm()) state.SkipWithError("the checks found something");
  }
  if (!dialogs.Questions.empty()) state.SkipWithError("the checks asked");
}
BENCHMARK(BM_ConfirmSend)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A key typed at the end of the body, through the window's own event handling:
// the edit, the change handler, the command state and the recovery copy's timer.
void BM_Keystroke(benchmark::State& state) {
  TComposerWindow form;
  form.show();
  Fill(form, static_cast<std::size_t>(state.range(0)));
  TMemo* const body = Controls(form).BodyMemo;
  body->setFocus();
  body->moveCursor(QTextCursor::End);
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(body, &key);
  }
  form.Recovery().Discard();
  form.Recovery().Flush();
}
BENCHMARK(BM_Keystroke)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// What a recovery write costs the user-interface thread: the nine texts taken
// from the controls (the body as its blocks' shared pieces) and handed to the
// writer, whose own work is not timed.
void BM_RecoveryStall(benchmark::State& state) {
  TComposerWindow form;
  Fill(form, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    form.Recovery().Changed();
    form.Recovery().WriteNow();
    state.PauseTiming();
    form.Recovery().Flush();
    state.ResumeTiming();
  }
  form.Recovery().Discard();
  form.Recovery().Flush();
}
BENCHMARK(BM_RecoveryStall)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// The yardstick: a key typed at the end of a bare editor holding the same body.
void BM_BareEditorKeystroke(benchmark::State& state) {
  QPlainTextEdit editor;
  editor.show();
  editor.setPlainText(QString::fromStdString(MixedBody(static_cast<std::size_t>(state.range(0)))));
  editor.setFocus();
  editor.moveCursor(QTextCursor::End);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&editor, &key);
  }
}
BENCHMARK(BM_BareEditorKeystroke)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

// Send with a body far past the limit, to its error box (answered at once);
// "allocated" is what the refusal asked of the allocator, against the body's size.
void BM_TooBigRefusal(benchmark::State& state) {
  TScriptedDialogs dialogs;
  TComposerWindow form;
  Fill(form, static_cast<std::size_t>(state.range(0)));
  std::size_t allocated = 0;
  for (auto _ : state) {
    dialogs.Questions.clear();
    const std::size_t before = gAllocated;
    Controls(form).SendBtn->click();
    allocated = gAllocated - before;
  }
  if (dialogs.Questions.size() != 1 || dialogs.Questions[0].Text != "Error sending message: Message body is too big")
    state.SkipWithError("the send was not refused as too big");
  state.counters["allocated"] = static_cast<double>(allocated);
  state.counters["body"] = static_cast<double>(state.range(0));
  form.Recovery().Discard();
  form.Recovery().Flush();
}
BENCHMARK(BM_TooBigRefusal)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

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
