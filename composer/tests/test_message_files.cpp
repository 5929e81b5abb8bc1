/*
 * Tests the flow of saving, loading and asking before closing without a real composer window.
 * TMessageFiles works on a fake window that keeps the texts and counts the calls, and scripted
 * answers stand in for the dialogs. Each test queues answers in the order the flow will ask, calls
 * the flow, then compares the recorded questions, the files on disk and the window's state. An
 * answer must be queued before the call that needs it.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

#include "composer/MessageFiles.h"
#include "support/core/Exceptions.h"
#include "tests/kit/MessageFileHelpers.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempStore.h"
#include "tests/kit/TestPeers.h"

using peers::TScopedEnv;

namespace {

// Records what the flow does to its window. SetMessageTexts takes over all texts even when
// withHeaders is false, so after a plain file the headers survive only if the flow hands the old
// ones back along with the new body.
class TFakeWindow : public TMessageWindow {
public:
  TMessageTexts Texts = FilledTexts();
  bool FModified = false;
  int Applied = 0, Updates = 0;
  bool AppliedHeaders = false;

  TMessageTexts MessageTexts() const override { return Texts; }
  void SetMessageTexts(const TMessageTexts& t, bool withHeaders) override {
    Texts = t;
    AppliedHeaders = withHeaders;
    ++Applied;
  }
  bool Modified() const override { return FModified; }
  void SetModified(bool v) override { FModified = v; }
  void UpdateCommandState() override { ++Updates; }
};

// Members are built in the order declared, so Window has to stand before Files, which is given it
// on construction.
struct TFlowFixture : ::testing::Test {
  QTemporaryDir Dir;
  TFakeWindow Window;
  TMessageFiles Files{Window};
  TScriptedDialogs Script;
  std::string Path(const char* name) { return Dir.filePath(name).toStdString(); }
  static TAnswer Reply(TModalResult r) {
    TAnswer a;
    a.Result = r;
    return a;
  }
  // A filterIndex of 0 means that the user leaves the file type alone, so the type the dialog
  // opened with applies.
  static TAnswer File(const std::string& name, int filterIndex = 0) {
    TAnswer a;
    a.FileName = name;
    a.FilterIndex = filterIndex;
    return a;
  }
};

}  // namespace

TEST_F(TFlowFixture, DialogsAsTheWindowHasThem) {
  Files.SetInitialDir("/opt/pellomar");
  Script.Push(TModalResult::Cancel);
  Script.Push(TModalResult::Cancel);
  EXPECT_FALSE(Files.SaveMessage());
  Files.LoadMessage();
  ASSERT_EQ(Script.Questions.size(), 2u);
  // References into the recorded list: they hold only as long as no further dialog adds to it.
  const TFileDialogOptions& save = Script.Questions[0].FileOptions;
  const TFileDialogOptions& open = Script.Questions[1].FileOptions;
  EXPECT_EQ(Script.Questions[0].What, TQuestion::SaveFile);
  EXPECT_EQ(Script.Questions[1].What, TQuestion::OpenFile);
  for (const TFileDialogOptions* d : {&save, &open}) {
    EXPECT_EQ(d->Filter, "Message with headers (*.PMR)|*.PMR|Plain message text (*.TXT)|*.TXT");
    EXPECT_EQ(d->DefaultExt, "PMR");
    EXPECT_EQ(d->InitialDir, "/opt/pellomar");
    EXPECT_TRUE(d->PathMustExist);
  }
  // Only saving asks before it replaces a file, and only opening insists that the file exists.
  EXPECT_TRUE(save.OverwritePrompt);
  EXPECT_FALSE(save.FileMustExist);
  EXPECT_TRUE(open.FileMustExist);
  EXPECT_EQ(Script.Questions[0].Text, "");  // file name cleared
  EXPECT_EQ(Window.Applied, 0);
}

TEST_F(TFlowFixture, SaveTypeDecidesTheFormAndIsRemembered) {
  Window.FModified = true;
  Script.Push(File(Path("a.TXT")));     // first type, though named .TXT
  Script.Push(File(Path("b.PMR"), 2));  // plain text
  Script.Push(File(Path("c.PMR")));     // starts with the type chosen last
  // Three saves use up the three answers in turn: headers despite .TXT, then plain text despite
  // .PMR, then the remembered type.
  EXPECT_TRUE(Files.SaveMessage());
  EXPECT_FALSE(Window.FModified);
  EXPECT_TRUE(Files.SaveMessage());
  EXPECT_TRUE(Files.SaveMessage());
  EXPECT_EQ(ReadAll(Path("a.TXT")), EncodeMessageFile(Window.Texts, true));
  EXPECT_EQ(ReadAll(Path("b.PMR")), FilledTexts().Body);
  // The third dialog already opens with type 2, and since its answer chooses none, c.PMR gets the
  // body alone.
  EXPECT_EQ(Script.Questions[2].FileOptions.FilterIndex, 2);
  EXPECT_EQ(ReadAll(Path("c.PMR")), FilledTexts().Body);
  EXPECT_EQ(Script.Questions[2].FileOptions.InitialDir, Dir.path().toStdString());
}

TEST_F(TFlowFixture, SaveFailureKeepsModified) {
  Window.FModified = true;
  // The folder "no" does not exist, so creating the file fails after the dialog has accepted the
  // name.
  const std::string bad = Path("no/such.PMR");
  Script.Push(File(bad));
  EXPECT_FALSE(Files.SaveMessage());
  EXPECT_TRUE(Window.FModified);
  // The Save dialog and then the error box. The message stays modified, so a later close still
  // asks.
  ASSERT_EQ(Script.Questions.size(), 2u);
  EXPECT_EQ(Script.Questions[1].Text, "Error saving message: Cannot create file " + bad);
  EXPECT_EQ(Script.Questions[1].MsgKind, TMsgKind::Error);
}

TEST_F(TFlowFixture, CloseQueryAnswers) {
  struct Case {
    const char* what;
    bool modified;
    std::vector<TAnswer> answers;
    bool allowed;
    bool written;
  };
  const std::string name = Path("saved.PMR");
  const Case cases[] = {
      {"unmodified closes at once", false, {}, true, false},
      {"Yes saves and closes", true, {Reply(TModalResult::Yes), File(name)}, true, true},
      {"Yes, Save dialog cancelled, stays open", true, {Reply(TModalResult::Yes), Reply(TModalResult::Cancel)},
       false, false},
      {"No closes without writing", true, {Reply(TModalResult::No)}, true, false},
      {"Cancel stays open", true, {Reply(TModalResult::Cancel)}, false, false},
  };
  for (const Case& c : cases) {
    // The row that answers Yes leaves this file behind, and the later rows would then seem to have
    // written it.
    std::filesystem::remove(name);
    Script.Questions.clear();
    Window.FModified = c.modified;
    for (const TAnswer& a : c.answers) Script.Push(a);
    EXPECT_EQ(Files.FormCloseQuery(), c.allowed) << c.what;
    EXPECT_EQ(std::filesystem::exists(name), c.written) << c.what;
    // In the unmodified row both counts are 0: the flow must allow closing without asking
    // anything.
    EXPECT_EQ(Script.Questions.size(), c.answers.size()) << c.what;
    if (c.modified) {
      EXPECT_EQ(Script.Questions[0].Text, "Message has been modified. Save?");
      EXPECT_EQ(Script.Questions[0].Buttons, TMsgButtons::YesNoCancel);
    }
    EXPECT_EQ(Script.Pending(), 0u) << c.what;
  }
}

TEST_F(TFlowFixture, LoadAppliesOnlyAWholeFile) {
  TMessageTexts ahi;
  ahi.From = "a";
  ahi.Body = "Hi";
  WriteAll(Path("good.PMR"), EncodeMessageFile(ahi, true));
  WriteAll(Path("plain.TXT"), "plain\r\nbody");
  std::string bad = EncodeMessageFile(ahi, true);
  // With the one-letter From "a", 29 + 5 is the first byte after the first record's text.
  bad[29 + 5] = 9;  // second record runs past the block
  WriteAll(Path("bad.PMR"), bad);

  Window.FModified = true;
  Script.Push(File(Path("bad.PMR")));
  // The file is chosen first and the question about the modified message comes second. No lets the
  // load go on, so the damaged file is really read, and the error box is the last question.
  Script.Push(TModalResult::No);
  Files.LoadMessage();
  EXPECT_EQ(Script.Questions.back().Text, "Error loading message: Invalid message file header");
  EXPECT_EQ(Window.Applied, 0);
  EXPECT_EQ(Window.Texts, FilledTexts());

  Window.FModified = false;
  Script.Push(File(Path("plain.TXT")));
  Files.LoadMessage();
  EXPECT_EQ(Window.Applied, 1);
  EXPECT_FALSE(Window.AppliedHeaders);
  TMessageTexts plain = FilledTexts();
  plain.Body = "plain\r\nbody";
  EXPECT_EQ(Window.Texts, plain);
  // The damaged file caused no update, so this successful load is the first one counted.
  EXPECT_EQ(Window.Updates, 1);

  Window.FModified = true;
  Script.Push(File(Path("good.PMR")));
  Script.Push(TModalResult::Cancel);  // close query refuses: nothing read
  Files.LoadMessage();
  // Still 1: after Cancel the chosen file was not applied.
  EXPECT_EQ(Window.Applied, 1);
  Script.Push(File(Path("good.PMR")));
  Script.Push(TModalResult::No);
  Files.LoadMessage();
  EXPECT_EQ(Window.Texts, ahi);
  EXPECT_TRUE(Window.AppliedHeaders);
  EXPECT_FALSE(Window.FModified);
  // Four loads were tried, but only the two that succeeded updated the commands.
  EXPECT_EQ(Window.Updates, 2);
}

// The dialogs start where a user keeps files: the folder last used (in this
// run or an earlier one), else the documents folder, else home; never the
// program's folder, however writable.
TEST_F(TFlowFixture, DialogsStartWhereTheUserKeepsFiles) {
  TTempStore store;
  QTemporaryDir home;
  // HOME points to an empty folder for this test only, so the real user's Documents folder cannot
  // affect the result.
  const TScopedEnv homeEnv("HOME", home.path().toStdString());
  const std::string homePath = home.path().toStdString();
  EXPECT_EQ(MessageStartFolder(), homePath);
  std::filesystem::create_directory(homePath + "/Documents");
  EXPECT_EQ(MessageStartFolder(), homePath + "/Documents");

  // A file saved in a folder: that folder, now and at the next start.
  std::filesystem::create_directory(Path("kept"));
  Script.Push(File(Path("kept/m.PMR")));
  ASSERT_TRUE(Files.SaveMessage());
  EXPECT_EQ(Files.OpenDialog.InitialDir, Path("kept"));
  // This function knows nothing of Files, so the folder it returns must have been stored by the
  // save; that is how the next start finds it.
  EXPECT_EQ(MessageStartFolder(), Path("kept"));
  // Gone since: the next best.
  std::filesystem::remove_all(Path("kept"));
  // A remembered folder is used only while it exists; otherwise the choice falls back to
  // Documents, which was created above.
  EXPECT_EQ(MessageStartFolder(), homePath + "/Documents");
}
