// The recovery copy against the real window and the real file system: when it
// is written, when it goes, and what a new composer does with a copy it finds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "settings/MessageFile.h"
#include "tests/kit/MessageFileHelpers.h"
#include "tests/kit/RecoveryFiles.h"
#include "tests/kit/Registered.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Each character goes out as a key press of its own, handled before sendEvent returns.
// Qt::Key_unknown leaves the character's text as the only thing a widget can insert, so a call
// with "typed" makes five separate changes to the body.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &key);
  }
}

std::string Folder() { return RecoveryFolderPath(); }

// Answers a question box with a button alone. Answers for file dialogs are built by hand where
// needed, because they carry a file name instead.
TAnswer Reply(TModalResult r) {
  TAnswer a;
  a.Result = r;
  return a;
}
std::string InFolder(const std::string& name) { return Folder() + "/" + name; }

// A copy as a composer that was killed leaves it: the file, no live lock.
void Plant(const std::string& name, const std::string& bytes, int ageSeconds = 0) {
  // SetUp deletes the folder, so it has to be made again before a file can be put into it.
  fs::create_directories(Folder());
  WriteAll(InFolder(name), bytes);
  // The time is set after the write, since writing stamps the file with the current time. An age
  // of 60 gives a file that looks a minute old.
  fs::last_write_time(InFolder(name), fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

class Recovery : public ::testing::Test {
protected:
  void SetUp() override {
    // The error_code overload reports failure without throwing. Tests that loop over cases call
    // SetUp by hand as well, so it must work both with and without a folder there.
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  }
  // The copy the window keeps, once its writer is done.
  std::string CopyOf(TComposerWindow& form) {
    // Flush waits for the writer, and processEvents then runs what was queued for this thread, so
    // Path() is read after both. An empty path means the window holds no copy.
    form.Recovery().Flush();
    QCoreApplication::processEvents();
    return form.Recovery().Path();
  }
  TScriptedDialogs Dialogs;
};

TEST_F(Recovery, FollowsTheLastChangeNotTheKeystroke) {
  TComposerWindow form;
  Controls(form).BodyMemo->setFocus();
  Type(Controls(form).BodyMemo, QStringLiteral("typed"));
  // The Flush inside CopyOf does not cut the delay short. The path is still empty after it, which
  // shows that a key press alone writes nothing yet.
  EXPECT_EQ(CopyOf(form), "") << "written on the keystroke";
  EXPECT_TRUE(RecoveryFiles().empty());

  // The wait ends as soon as a path appears; ten seconds is only the limit for a failure.
  ASSERT_TRUE(WaitUntil([&] { return !form.Recovery().Path().empty(); }, 10000)) << "no copy after the delay";
  const std::string copy = CopyOf(form);
  // Octal modes: the folder and the copy are open to their owner and to no other user, since they
  // hold the text of an unsent message.
  EXPECT_EQ(ModeOf(Folder()), 0700);
  EXPECT_EQ(ModeOf(copy), 0600);
  TMessageTexts onDisk;
  ASSERT_TRUE(ReadMessageFile(copy, onDisk));
  EXPECT_EQ(onDisk, form.MessageTexts());
  // The copy, its lock, and no temporary file left behind.
  EXPECT_EQ(RecoveryFiles(), (std::vector<std::string>{fs::path(copy).filename().string(),
                                                       fs::path(copy).filename().string() + ".lock"}));

  // A later change replaces it whole.
  Type(Controls(form).BodyMemo, QStringLiteral(" more"));
  // WriteNow skips the delay, so this part needs no wait of its own.
  form.Recovery().WriteNow();
  // The path is the same as before. A composer keeps one name and overwrites it, so further
  // changes do not pile up files.
  EXPECT_EQ(CopyOf(form), copy);
  ASSERT_TRUE(ReadMessageFile(copy, onDisk));
  EXPECT_EQ(onDisk.Body, Controls(form).BodyMemo->Text());
}

TEST_F(Recovery, GoesWhenTheUserLetsTheMessageGo) {
  const TTempDir temp;
  const std::string& saveDir = temp.Path();
  // Answers the Save dialog with a file name inside the temporary folder.
  const auto saveAs = [&](const char* name) {
    TAnswer a;
    a.FileName = saveDir + "/" + name;
    return a;
  };
  // Answers are listed in the order the dialogs ask: first the question on closing, then the Save
  // dialog. Stays tells whether the copy and its lock must still be there. For Yes followed by a
  // cancelled Save dialog it is true, because the message has not been saved anywhere.
  const struct {
    const char* What;
    std::vector<TAnswer> Answers;
    bool ViaSaveButton;
    bool Stays;
  } cases[] = {
      {"closed, Yes, saved", {Reply(TModalResult::Yes), saveAs("a.PMR")}, false, false},
      {"closed, No", {Reply(TModalResult::No)}, false, false},
      {"closed, Cancel", {Reply(TModalResult::Cancel)}, false, true},
      {"closed, Yes, Save dialog cancelled", {Reply(TModalResult::Yes), Reply(TModalResult::Cancel)}, false, true},
      {"saved with the Save button", {saveAs("b.TXT")}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TComposerWindow form;
    Type(Controls(form).BodyMemo, QStringLiteral("words"));
    form.Recovery().WriteNow();
    const std::string copy = CopyOf(form);
    // Without a copy to start with, the cases that expect it to be gone would pass without proving
    // anything.
    ASSERT_TRUE(fs::exists(copy));
    for (const TAnswer& a : c.Answers) Dialogs.Push(a);
    if (c.ViaSaveButton) Controls(form).SaveButton->click();
    else form.close();
    // Zero means that each scripted answer was used, so a case cannot pass because one of its
    // dialogs never opened.
    EXPECT_EQ(Dialogs.Pending(), 0u);
    // The writer has to finish before the disk is looked at, or a file about to be removed could
    // still be seen.
    form.Recovery().Flush();
    EXPECT_EQ(fs::exists(copy), c.Stays);
    EXPECT_EQ(fs::exists(copy + ".lock"), c.Stays);
  }
}

TEST_F(Recovery, ANewComposerOffersALeftCopyOnce) {
  const std::string bytes = EncodeMessageFile(FilledTexts(), true);
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // The test framework runs SetUp once per test, not once per pass, so the second pass clears
    // the first one's files itself.
    SetUp();
    Plant("recovery.4242-1.PMR", bytes);
    Dialogs.Questions.clear();
    // The answer is queued before the window exists, because the question is asked from within the
    // event loop while the test waits.
    Dialogs.Push(yes ? TModalResult::Yes : TModalResult::No);
    TComposerWindow form;
    form.show();  // the question comes once the window is on screen
    ASSERT_TRUE(WaitUntil([&] { return !Dialogs.Questions.empty(); }, 5000));
    // A little more time for a second question to turn up, so that the count of one below means
    // something.
    Settle(100);
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Dialogs.Questions[0].Text, "Pellomar did not close normally. Restore the message you were writing?");
    EXPECT_EQ(Dialogs.Questions[0].Buttons, TMsgButtons::YesNo);
    if (yes) {
      EXPECT_EQ(form.MessageTexts(), FilledTexts());
      EXPECT_TRUE(form.Modified());
      EXPECT_EQ(Controls(form).StatusBar->PanelText(1), "Modified");
      // It is this composer's copy now, and goes when the user lets the message go.
      EXPECT_EQ(CopyOf(form), InFolder("recovery.4242-1.PMR"));
      // Taking the copy over leaves its bytes as they were found.
      EXPECT_EQ(ReadAll(InFolder("recovery.4242-1.PMR")), bytes);
      // The restored message counts as modified, so closing asks about it. No gives it up, and the
      // copy goes with its lock.
      Dialogs.Push(TModalResult::No);
      form.close();
      form.Recovery().Flush();
      EXPECT_TRUE(RecoveryFiles().empty());
    } else {
      EXPECT_EQ(form.MessageTexts().Body, TComposerWindow::kBodyPlaceholder);
      EXPECT_FALSE(form.Modified());
      // No does not delete the copy but moves it to a fixed name. The list is compared whole, so
      // neither the old name nor a lock may remain.
      EXPECT_EQ(RecoveryFiles(), std::vector<std::string>{"recovery.previous.PMR"});
      EXPECT_EQ(ReadAll(InFolder("recovery.previous.PMR")), bytes);
      // A wrong No is undone by loading the previous copy.
      TAnswer open;
      open.FileName = InFolder("recovery.previous.PMR");
      Dialogs.Push(open);
      Controls(form).LoadButton->click();
      EXPECT_EQ(form.MessageTexts(), FilledTexts());
      // Hiding takes the window off the screen without going through close(), for which no answer
      // is queued here.
      form.hide();
    }
  }
  // The next start has nothing to offer.
  Dialogs.Questions.clear();
  // The No pass ran last, so recovery.previous.PMR is still in the folder. That no question comes
  // shows that a file of this name is not offered.
  TComposerWindow next;
  // Called directly, the offer is made before the call returns, so a window that was never shown
  // will do and no wait is needed.
  next.Recovery().OfferLeftCopy();
  EXPECT_TRUE(Dialogs.Questions.empty());
}

TEST_F(Recovery, OffersOnlyCopiesWhoseOwnerIsGoneAndTheNewestFirst) {
  TComposerWindow running;
  Type(Controls(running).BodyMemo, QStringLiteral("still being written"));
  // This window lives to the end of the test, so its copy stays locked throughout.
  running.Recovery().WriteNow();
  const std::string live = CopyOf(running);
  ASSERT_FALSE(live.empty());

  TMessageTexts older = FilledTexts(), newer = FilledTexts();
  older.Body = "older";
  newer.Body = "newer";
  // The two planted copies are 30 seconds apart, far enough for their order not to hang on how
  // finely the file system keeps time.
  Plant("recovery.4242-1.PMR", EncodeMessageFile(older, true), 60);
  Plant("recovery.4243-1.PMR", EncodeMessageFile(newer, true), 30);

  Dialogs.Push(TModalResult::Yes);
  TComposerWindow second;
  second.Recovery().OfferLeftCopy();
  // Two copies were left, yet one start asks about one of them only.
  ASSERT_EQ(Dialogs.Questions.size(), 1u) << "asked more than once";
  EXPECT_EQ(Controls(second).BodyMemo->Text(), "newer");
  // The live composer's copy is untouched; the older one waits for the next start.
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(live + ".lock"));
  EXPECT_TRUE(fs::exists(InFolder("recovery.4242-1.PMR")));

  Dialogs.Push(TModalResult::Yes);
  TComposerWindow third;
  third.Recovery().OfferLeftCopy();
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(Controls(third).BodyMemo->Text(), "older");

  // Three composers of this same process are alive by now, each with a copy of its own. The lock
  // therefore has to tell windows apart, not just processes, and the count of questions stays at
  // 2.
  TComposerWindow fourth;
  fourth.Recovery().OfferLeftCopy();
  EXPECT_EQ(Dialogs.Questions.size(), 2u) << "offered a copy whose composer is running";
}

TEST_F(Recovery, AnUnreadableCopyIsKeptAsideNotOffered) {
  const std::string whole = EncodeMessageFile(FilledTexts(), true);
  const struct {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() - 1)},
      {"not a message file", "just some text"},
      {"empty", ""},
      {"a bad header record", Magic() + "00000004" + "00000000" + "00000000" + Bytes({0x10, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Starts each case with an empty folder, so the list below holds only what this case produced.
    SetUp();
    Dialogs.Questions.clear();
    Plant("recovery.4242-1.PMR", c.Bytes);
    TComposerWindow form;
    form.Recovery().OfferLeftCopy();
    EXPECT_TRUE(Dialogs.Questions.empty());
    // The list is compared whole: the old name is gone, and no lock or other file was added.
    EXPECT_EQ(RecoveryFiles(), std::vector<std::string>{"recovery.4242-1.PMR.unreadable"});
    EXPECT_EQ(ReadAll(InFolder("recovery.4242-1.PMR.unreadable")), c.Bytes);
    EXPECT_EQ(Controls(form).StatusBar->PanelText(2), TRecoveryCopy::kUnreadableNote);
  }
  // A readable copy behind an unreadable one is still offered.
  SetUp();
  Dialogs.Questions.clear();
  // The damaged copy is the newer one, at age 0 against 60, so it comes up first and the search
  // has to go on past it.
  Plant("recovery.4242-1.PMR", whole, 60);
  Plant("recovery.4243-1.PMR", "damaged", 0);
  Dialogs.Push(TModalResult::Yes);
  TComposerWindow form;
  form.Recovery().OfferLeftCopy();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(form.MessageTexts(), FilledTexts());
  EXPECT_TRUE(fs::exists(InFolder("recovery.4243-1.PMR.unreadable")));
}

TEST_F(Recovery, AFolderThatCannotBeWrittenWarnsOnceInTheStatusBar) {
  const fs::path folder = Folder();
  // Root writes through any mode: a file where the folder should be stops everyone.
  fs::remove_all(folder);
  // With a plain file at the folder's path, neither the folder nor anything below it can be
  // created.
  WriteAll(folder.string(), "in the way");
  TComposerWindow form;
  Type(Controls(form).BodyMemo, QStringLiteral("a"));
  form.Recovery().WriteNow();
  EXPECT_EQ(CopyOf(form), "");
  EXPECT_EQ(Controls(form).StatusBar->PanelText(2), TRecoveryCopy::kCannotWriteNote);
  // Emptied by hand, so that a second warning would show as new text in the panel.
  Controls(form).StatusBar->SetPanelText(2, "");
  for (const char* more : {"b", "c"}) {
    Type(Controls(form).BodyMemo, QString::fromLatin1(more));
    form.Recovery().WriteNow();
    CopyOf(form);
  }
  EXPECT_EQ(Controls(form).StatusBar->PanelText(2), "") << "warned on every change";
  EXPECT_TRUE(Dialogs.Questions.empty()) << "an error box";
  // Typing goes on as before.
  EXPECT_EQ(Controls(form).BodyMemo->Text(), "abc");

  // Removes the file that was in the way, so that a real folder can take its place.
  fs::remove(folder);
  // Root is not held back by mode bits, so the rest would not see a failed write.
  if (geteuid() == 0) return;
  fs::create_directories(folder);
  // Read and search rights without the right to write: the folder can be listed, but no file can
  // be created in it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  Dialogs.Questions.clear();
  // A new window is needed, because the first has already given its one warning.
  TComposerWindow other;
  Type(Controls(other).BodyMemo, QStringLiteral("a"));
  other.Recovery().WriteNow();
  EXPECT_EQ(CopyOf(other), "");
  EXPECT_EQ(Controls(other).StatusBar->PanelText(2), TRecoveryCopy::kCannotWriteNote);
  // Gives the rights back, so that a later SetUp can delete the folder and what is in it.
  fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
