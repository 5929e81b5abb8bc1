// A composer killed while the user writes: the next composer offers what was
// typed. The killed composer is a real process: this test program run again
// as a child, or the program itself on a virtual X server typed into by
// xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "settings/SettingsStore.h"
#include "support/core/AtomicFile.h"
#include "settings/MessageFile.h"
#include "tests/kit/ChildProcess.h"
#include "tests/kit/MessageFileHelpers.h"
#include "tests/kit/RecoveryFiles.h"
#include "tests/kit/Registered.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempDir.h"
#include "tests/kit/TempStore.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildFlag = "PELLOMAR_RECOVERY_CHILD";
constexpr const char* kTyped = " and then the power went";

TMessageTexts Expected() {
  TMessageTexts t = FilledTexts();
  t.Body += kTyped;
  return t;
}

bool OnDisk(const std::string& path, const std::function<bool(const TMessageTexts&)>& check) {
  TMessageTexts t;
  try {
    return ReadMessageFile(path, t) && check(t);
  } catch (const std::exception&) {
    return false;
  }
}

// The child: writes a message into a shown composer, the body's end by key
// presses, says where its copy is once that holds everything, and stays
// until it is killed.
TEST(RecoveryChild, WritesAndWaitsToBeKilled) {
  if (!std::getenv(kChildFlag)) GTEST_SKIP() << "run by CrashRecovery as a child";
  TComposerWindow form;
  form.show();
  QCoreApplication::processEvents();
  form.SetMessageTexts(FilledTexts(), true);
  Controls(form).BodyMemo->setFocus();
  Controls(form).BodyMemo->moveCursor(QTextCursor::End);
  for (const QChar c : QString::fromLatin1(kTyped)) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(Controls(form).BodyMemo, &key);
  }
  // No WriteNow: the copy comes by itself after the last key.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string p = form.Recovery().Path();
        return !p.empty() && OnDisk(p, [](const TMessageTexts& t) { return t == Expected(); });
      },
      15000));
  std::printf("ready %s\n", form.Recovery().Path().c_str());
  std::fflush(stdout);
  Settle(120000);
}

constexpr const char* kWriterFlag = "PELLOMAR_PARTIAL_WRITER";

// The child: writes a large file whole, again and again, until it is killed.
TEST(PartialWriterChild, WritesUntilKilled) {
  const char* path = std::getenv(kWriterFlag);
  if (!path) GTEST_SKIP() << "run by CrashRecovery as a child";
  const std::string text(20 << 20, 'x');
  std::printf("writing\n");
  std::fflush(stdout);
  for (;;) WriteFileAtomically(path, text, 0600);
}

class CrashRecovery : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv(kChildFlag)) GTEST_SKIP() << "the parent runs this";
    std::error_code ec;
    fs::remove_all(RecoveryFolderPath(), ec);
  }
  // A composer that wrote its copy; empty path when it did not get so far.
  std::string StartChild(std::unique_ptr<TChildProcess>& child) {
    child = std::make_unique<TChildProcess>(SelfExecutable(), std::vector<std::string>{"--gtest_filter=RecoveryChild.*"},
                                            std::vector<std::string>{std::string(kChildFlag) + "=1"},
                                            TChildProcess::TOutput::Piped);
    // Past the test framework's own lines.
    for (std::string line = child->ReadLine(); !line.empty(); line = child->ReadLine())
      if (line.rfind("ready ", 0) == 0) return line.substr(6);
    return {};
  }
  TScriptedDialogs Dialogs;
};

// A save or recovery write killed half-way leaves its new file; the next
// composer clears it, and leaves the files of a writer still running.
TEST_F(CrashRecovery, AWriteKilledHalfWayLeavesNothingAfterTheNextStart) {
  TTempStore store;
  TTempDir messages;
  AppIni().WriteString("Config", "MessageFolder", messages.Path());
  const std::string folder = RecoveryFolderPath();
  fs::create_directories(folder);
  const auto partials = [](const std::string& in) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(in))
      if (e.path().filename().string().find(".partial-") != std::string::npos) names.push_back(e.path().string());
    return names;
  };
  for (const std::string& where : {folder, messages.Path()}) {
    TChildProcess writer(SelfExecutable(), {"--gtest_filter=PartialWriterChild.*"},
                         {std::string(kWriterFlag) + "=" + where + "/message.PMR"}, TChildProcess::TOutput::Piped);
    for (std::string line = writer.ReadLine(); !line.empty() && line != "writing"; line = writer.ReadLine()) {
    }
    ASSERT_TRUE(WaitUntil([&] { return !partials(where).empty(); }, 10000)) << "the writer never began";
    writer.Kill();
    ASSERT_EQ(partials(where).size(), 1u);
  }
  const std::string running = messages.Path() + "/other.PMR.partial-" + std::to_string(::getpid()) + "-abcdef";
  WriteAll(running, "a write in progress");

  TComposerWindow next;
  next.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(partials(folder), std::vector<std::string>{});
  EXPECT_EQ(partials(messages.Path()), std::vector<std::string>{running});
  next.hide();
}

TEST_F(CrashRecovery, AKilledComposersMessageIsOfferedToTheNext) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    SetUp();
    Dialogs.Questions.clear();
    std::unique_ptr<TChildProcess> child;
    const std::string copy = StartChild(child);
    ASSERT_FALSE(copy.empty()) << "the child did not write its copy";

    // Two composers at once: each keeps its own, and the running one's is not offered.
    {
      TComposerWindow other;
      other.Recovery().OfferLeftCopy();
      EXPECT_TRUE(Dialogs.Questions.empty()) << "offered the copy of a composer that is running";
      Controls(other).BodyMemo->SetText("the other composer's text");
      other.Recovery().WriteNow();
      other.Recovery().Flush();
      EXPECT_NE(other.Recovery().Path(), copy);
      EXPECT_TRUE(OnDisk(other.Recovery().Path(), [](const TMessageTexts& t) { return t.Body == "the other composer's text"; }));
      EXPECT_TRUE(OnDisk(copy, [](const TMessageTexts& t) { return t == Expected(); }));
      Dialogs.Push(TModalResult::No);
      other.close();
      other.Recovery().Flush();
    }

    child->Kill();
    Dialogs.Questions.clear();
    Dialogs.Push(yes ? TModalResult::Yes : TModalResult::No);
    TComposerWindow next;
    next.show();
    ASSERT_TRUE(WaitUntil([&] { return !Dialogs.Questions.empty(); }, 5000)) << "nothing offered";
    EXPECT_EQ(Dialogs.Questions[0].Text, TRecoveryCopy::kRestoreQuestion);
    EXPECT_EQ(Dialogs.Questions.size(), 1u);
    if (yes) {
      EXPECT_EQ(next.MessageTexts(), Expected()) << "not restored byte for byte";
      EXPECT_TRUE(next.Modified());
    } else {
      EXPECT_FALSE(fs::exists(copy));
      EXPECT_TRUE(OnDisk(RecoveryFolderPath() + "/" + TRecoveryCopy::kPreviousName,
                         [](const TMessageTexts& t) { return t == Expected(); }));
      EXPECT_EQ(Controls(next).BodyMemo->Text(), TComposerWindow::kBodyPlaceholder);
    }
    next.hide();
  }
}

#ifdef PELLOMAR_EXECUTABLE
// As a user would: the program on a real X server, typed into with the
// keyboard, killed, and the next composer asked.
TEST_F(CrashRecovery, TheProgramKilledAfterTypingOnAnXServer) {
  const std::string xdotool = FindProgram("xdotool");
  if (xdotool.empty() || FindProgram("Xvfb").empty() || FindProgram("openbox").empty())
    GTEST_SKIP() << "needs Xvfb, openbox and xdotool";
  const TVirtualDisplay x;
  ASSERT_FALSE(x.Display.empty()) << "Xvfb did not start";
  const std::vector<std::string> env = {x.Display, "QT_QPA_PLATFORM=xcb"};
  const auto run = [&](std::vector<std::string> args) {
    return TChildProcess(xdotool, std::move(args), env, TChildProcess::TOutput::Dropped).Wait();
  };
  TChildProcess program(PELLOMAR_EXECUTABLE, {}, env, TChildProcess::TOutput::Dropped);
  // The window is there once the window manager maps it; the focus starts in From.
  ASSERT_TRUE(WaitUntil([&] { return run({"search", "--onlyvisible", "--name", "^Pellomar!$"}) == 0; }, 60000))
      << "the composer did not appear";
  Settle(500);
  const std::string typed = "Typed at a real keyboard, then killed.";
  ASSERT_EQ(run({"key", "ctrl+a"}), 0);
  ASSERT_EQ(run({"type", "--delay", "5", "me@example.org"}), 0);
  // Alt+M: the body; its placeholder is selected on entry and typed over.
  ASSERT_EQ(run({"key", "alt+m"}), 0);
  ASSERT_EQ(run({"type", "--delay", "5", typed}), 0);

  std::string copy;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& name : RecoveryFiles()) {
          const std::string path = RecoveryFolderPath() + "/" + name;
          if (name.ends_with(".PMR") && OnDisk(path, [&](const TMessageTexts& t) { return t.Body == typed; })) {
            copy = path;
            return true;
          }
        }
        return false;
      },
      60000))
      << "no recovery copy with the typed body";
  program.Kill();

  Dialogs.Push(TModalResult::Yes);
  TComposerWindow next;
  next.Recovery().OfferLeftCopy();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Controls(next).BodyMemo->Text(), typed);
  EXPECT_EQ(Controls(next).FromCombo->Text(), "me@example.org");
  EXPECT_EQ(next.Recovery().Path(), copy);
}
#endif

}  // namespace
