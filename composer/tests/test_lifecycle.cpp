/*
 * Drives the real composer window and the program's entry, with scripted answers in place of the
 * dialogs, and checks what gets loaded, saved, asked, logged and shown. A test first queues its
 * answers, then clicks a button or starts the program, and afterwards reads the recorded questions
 * and the window's texts. Program starts run through the entry until the window closes itself,
 * while the file and looks tests keep a window of their own. Files go to a fresh folder for each
 * test, but the settings and the log are shared by the run, so tests put the settings back or look
 * only at what was added to the log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "BuildConfig.h"
#include "tests/kit/ScriptedDialogs.h"
#include "support/Application.h"
#include "support/DialogSeam.h"
#include "composer/Entry.h"
#include "support/LogFile.h"
#include "settings/MessageFile.h"
#include "settings/ProgramConfig.h"
#include "tests/kit/MessageTexts.h"
#include "settings/SettingsStore.h"
#include "tests/kit/Registered.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"

namespace fs = std::filesystem;

namespace {

TEST(TestRun, KeepsAwayFromTheUsersHome) {
  // The common test entry gives the run a home of its own.
  const std::string home = std::getenv("HOME");
  EXPECT_EQ(home.rfind("/tmp/pellomar-test-home-", 0), 0u) << home;
  // Programs that follow the XDG rules prefer this variable to HOME, so a value inherited from the
  // user's session would lead past the test home to the user's real settings.
  EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), home + "/.config");
}

// Binary mode keeps CR LF as it is, so files compare byte for byte. A file that cannot be opened
// reads as empty and does not throw.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the file is
// complete when the call returns. An existing file is overwritten.
void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The texts of a window nobody has typed in. Comparing with them shows that a failed load left
// nothing behind.
TMessageTexts Placeholders() {
  TMessageTexts t;
  t.From = TComposerWindow::kFromPlaceholder;
  t.Groups = TComposerWindow::kGroupsPlaceholder;
  t.Subject = TComposerWindow::kSubjectPlaceholder;
  t.Body = TComposerWindow::kBodyPlaceholder;
  return t;
}

// Answers a file dialog with a name and a file type. Types count from 1, the one with headers,
// then 2, the plain text; 0 chooses none.
TAnswer File(const fs::path& name, int filterIndex = 0) {
  TAnswer a;
  a.FileName = name.string();
  a.FilterIndex = filterIndex;
  return a;
}

TAnswer Reply(TModalResult r) {
  TAnswer a;
  a.Result = r;
  return a;
}

class TempDir : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the new name over the X's, so this must be a writable array and not a pointer
    // to a literal.
    char pattern[] = "/tmp/pellomar-files-XXXXXX";
    Dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

// The whole start through the entry, with the file named on the command line.
class ProgramStart : public TempDir {
protected:
  // What the window held while it was open. The starting values are the opposite of what the tests
  // expect, so a start in which the snapshot is never taken fails instead of passing by accident.
  struct TSeen {
    TMessageTexts Texts;
    bool Modified = true;
    std::string ModifiedPanel = "?";
    std::string InitialDir;
  };

  // Runs one whole program start and returns the snapshot. The entry gets a function that makes
  // the window, so BeforeShow can still change settings before the window exists. The call returns
  // only after the window has closed, which is why the timer may write into the local variable.
  TSeen Start(const std::string& argument) {
    TSeen seen;
    const int code = RunEntry(*Application(), [&] {
      if (BeforeShow) BeforeShow();
      auto form = std::make_unique<TComposerWindow>();
      form->Params = {argument};
      // A zero timer fires only once the event loop runs, when the file argument has been dealt
      // with. With the form as its context it cannot fire after the form is destroyed.
      QTimer::singleShot(0, form.get(), [f = form.get(), &seen] {
        seen.Texts = f->MessageTexts();
        seen.Modified = f->Modified();
        seen.ModifiedPanel = Controls(f).StatusBar->PanelText(1);
        seen.InitialDir = f->OpenDialog.InitialDir;
        // Closing ends the event loop, so it has to come after everything has been read.
        f->close();
      });
      return form;
    });
    EXPECT_EQ(code, 0);
    return seen;
  }
  TScriptedDialogs Dialogs;
  std::function<void()> BeforeShow;  // inside the entry, with the settings in place
};

TEST_F(ProgramStart, WithAMessageFile) {
  WriteAll(Dir / "m.PMR", EncodeMessageFile(FilledTexts(), true));
  const TSeen seen = Start((Dir / "m.PMR").string());
  EXPECT_EQ(seen.Texts, FilledTexts());
  // Loading does not count as a change, so the panel is empty and the window closes without asking
  // whether to save.
  EXPECT_FALSE(seen.Modified);
  EXPECT_EQ(seen.ModifiedPanel, "");
  EXPECT_TRUE(Dialogs.Questions.empty());
  // Both dialogs start where the user keeps files, not in the program's (build) folder.
  EXPECT_NE(seen.InitialDir, fs::path(ProgramFileName()).parent_path().string());
  EXPECT_EQ(seen.InitialDir, MessageStartFolder());
}

TEST_F(ProgramStart, WithAMissingFile) {
  const std::string missing = (Dir / "gone.PMR").string();
  const TSeen seen = Start(missing);
  // The only question is the error box. The start itself goes on, and Start has already checked
  // that the exit code is 0.
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, "Error loading \"" + missing + "\"");
  EXPECT_EQ(Dialogs.Questions[0].MsgKind, TMsgKind::Error);
  EXPECT_EQ(Dialogs.Questions[0].Buttons, TMsgButtons::Ok);
  EXPECT_EQ(seen.Texts, Placeholders());
  EXPECT_FALSE(seen.Modified);
}

TEST_F(ProgramStart, WithADamagedFileNothingOfItStays) {
  std::string bad = EncodeMessageFile(FilledTexts(), true);
  // With only the last byte missing nearly everything is still there to be read, so a loader that
  // filled in the texts as it went would leave some of them in place of the placeholders.
  bad.pop_back();
  WriteAll(Dir / "cut.PMR", bad);
  const TSeen seen = Start((Dir / "cut.PMR").string());
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, "Error loading \"" + (Dir / "cut.PMR").string() + "\"");
  EXPECT_EQ(seen.Texts, Placeholders());
  EXPECT_FALSE(seen.Modified);
}

// A FIFO, a device or a file over the limit is refused unread, with a box
// naming it, and the composer starts with an empty message.
TEST_F(ProgramStart, WithAFileThatIsNotOneToRead) {
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a start
  // that simply read its argument would hang here instead of failing.
  const std::string fifo = (Dir / "pipe.PMR").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (Dir / "big.txt").string();
  // 1 << 20 is 1048576 bytes, so this file is a single byte over the limit of 1 MB set below.
  WriteAll(big, std::string((1u << 20) + 1, 'x'));
  // The limit is written inside the entry, where the settings are in place, and again for each
  // start in the loop.
  BeforeShow = [] { AppIni().WriteInteger("Config", "MaxMessageFileMB", 1); };
  const struct {
    std::string File;
    std::string Text;
  } cases[] = {
      {fifo, "Error loading message: \"" + fifo + "\" is not a regular file"},
      {"/dev/zero", "Error loading message: \"/dev/zero\" is not a regular file"},
      {Dir.string(), "Error loading message: \"" + Dir.string() + "\" is not a regular file"},
      {big, "Error loading message: \"" + big + "\" is larger than 1 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    // The recorder outlives the single starts; without clearing it the second row would count the
    // first row's box as well.
    Dialogs.Questions.clear();
    const TSeen seen = Start(c.File);
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    EXPECT_EQ(Dialogs.Questions[0].Text, c.Text);
    EXPECT_EQ(Dialogs.Questions[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(seen.Texts, Placeholders());
  }
}

TEST_F(ProgramStart, WithAPlainTextFile) {
  WriteAll(Dir / "note.txt", "plain\r\ntext");
  const TSeen seen = Start((Dir / "note.txt").string());
  TMessageTexts expected = Placeholders();
  // A file without headers fills the body alone, so the other fields keep their placeholders. Its
  // CR LF comes back unchanged.
  expected.Body = "plain\r\ntext";
  EXPECT_EQ(seen.Texts, expected);
  EXPECT_FALSE(seen.Modified);
  EXPECT_TRUE(Dialogs.Questions.empty());
}

// Keeps one shown window for the tests that click its buttons. TearDown hides it, because hiding,
// unlike closing, sends no close event and so raises no question about saving. The dialogs are
// declared before the window and therefore outlive it.
class ComposerFiles : public TempDir {
protected:
  void SetUp() override {
    TempDir::SetUp();
    Form.show();
  }
  void TearDown() override {
    Form.hide();
    TempDir::TearDown();
  }
  TScriptedDialogs Dialogs;
  TComposerWindow Form;
};

TEST_F(ComposerFiles, SaveAndLoadButtonsCarryAllNineTexts) {
  Form.SetMessageTexts(FilledTexts(), true);
  ASSERT_TRUE(Form.Modified());
  // The first file type writes headers whatever the name says.
  Dialogs.Push(File(Dir / "whole.TXT", 1));
  Controls(Form).SaveButton->click();
  EXPECT_FALSE(Form.Modified());
  EXPECT_EQ(ReadAll(Dir / "whole.TXT"), EncodeMessageFile(FilledTexts(), true));
  // The other way round: the second type writes the body alone, though the name ends in .PMR.
  Dialogs.Push(File(Dir / "body.PMR", 2));
  Controls(Form).SaveButton->click();
  EXPECT_EQ(ReadAll(Dir / "body.PMR"), FilledTexts().Body);

  Form.ResetPlaceholders();
  // A modified message would make the load ask about saving first, and that question has no answer
  // queued.
  Form.SetModified(false);
  // The content decides how a file is loaded: this one and other.txt below have the same extension
  // and no chosen type, yet this one brings all texts and the other only a body.
  Dialogs.Push(File(Dir / "whole.TXT"));
  Controls(Form).LoadButton->click();
  EXPECT_EQ(Form.MessageTexts(), FilledTexts());
  EXPECT_FALSE(Form.Modified());
  EXPECT_TRUE(Controls(Form).PreviewBtn->isEnabled());
  EXPECT_EQ(Controls(Form).StatusBar->PanelText(0), "Message size: 73 byte(s)");

  // A plain file replaces the body alone.
  WriteAll(Dir / "other.txt", "other body");
  Dialogs.Push(File(Dir / "other.txt"));
  Controls(Form).LoadButton->click();
  TMessageTexts expected = FilledTexts();
  expected.Body = "other body";
  EXPECT_EQ(Form.MessageTexts(), expected);
  // Nothing is left in the queue, so each dialog expected above did open.
  EXPECT_EQ(Dialogs.Pending(), 0u);
}

TEST_F(ComposerFiles, ABadFileChangesNothing) {
  std::string bad = EncodeMessageFile(FilledTexts(), true);
  bad[29 + 4 + FilledTexts().From.size()] = 0x7F;  // the second record runs past the block
  WriteAll(Dir / "bad.PMR", bad);
  const TMessageTexts before = Form.MessageTexts();
  Dialogs.Push(File(Dir / "bad.PMR"));
  Controls(Form).LoadButton->click();
  // The first question is the Open dialog itself, the second the error box.
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(Dialogs.Questions[1].Text, "Error loading message: Invalid message file header");
  EXPECT_EQ(Form.MessageTexts(), before);
  EXPECT_FALSE(Form.Modified());
}

TEST_F(ComposerFiles, CloseQueryDecidesWhetherTheWindowCloses) {
  struct Case {
    const char* what;
    std::vector<TAnswer> answers;
    bool closes;
    bool written;
  };
  // One file name serves all rows, so each row removes it first; otherwise the file saved by the
  // first row would look as if a later one had written it.
  const fs::path saved = Dir / "saved.PMR";
  const Case cases[] = {
      {"Yes saves, then closes", {Reply(TModalResult::Yes), File(saved)}, true, true},
      {"Yes, Save dialog cancelled", {Reply(TModalResult::Yes), Reply(TModalResult::Cancel)}, false, false},
      {"No closes unsaved", {Reply(TModalResult::No)}, true, false},
      {"Cancel stays open", {Reply(TModalResult::Cancel)}, false, false},
  };
  for (const Case& c : cases) {
    fs::remove(saved);
    Form.show();
    Controls(Form).SubjEdit->setText("typed");  // as the user types: modified
    Dialogs.Questions.clear();
    // The answers are used in the order pushed: first the one to the question, then the one to the
    // Save dialog, which opens only after Yes.
    for (const TAnswer& a : c.answers) Dialogs.Push(a);
    Controls(Form).ExitButton->click();
    EXPECT_EQ(Form.isVisible(), !c.closes) << c.what;
    EXPECT_EQ(fs::exists(saved), c.written) << c.what;
    // Equal counts mean that no dialog opened beyond those scripted. It has to be an ASSERT, since
    // the next lines index the list.
    ASSERT_EQ(Dialogs.Questions.size(), c.answers.size()) << c.what;
    EXPECT_EQ(Dialogs.Questions[0].Text, "Message has been modified. Save?") << c.what;
    EXPECT_EQ(Dialogs.Questions[0].Buttons, TMsgButtons::YesNoCancel) << c.what;
  }
  // Shown again: the modified flag is clear, so it closes without a question.
  Form.hide();
  Form.show();
  Dialogs.Questions.clear();
  Controls(Form).ExitButton->click();
  EXPECT_FALSE(Form.isVisible());
  EXPECT_TRUE(Dialogs.Questions.empty());
}

// The log already holds the record when the report asks.
TEST(FailureReport, LogsBeforeItAsks) {
  const std::string log = LogFile().FileName();
  // The log may already hold records of earlier tests, so its present length is kept and only what
  // comes after it is examined.
  const std::size_t before = ReadAll(log).size();
  TScriptedDialogs dialogs;
  TAnswer no = Reply(TModalResult::No);
  std::string seen;
  // This runs while the question is being asked. Reading the log after HandleException returned
  // would not show which came first, the record or the question.
  no.Action = [&](const TQuestion&) { seen = ReadAll(log).substr(before); };
  dialogs.Push(no);
  TComposerWindow form;
  Application()->HandleException(Exception("disk on fire"));
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_NE(seen.find("[!] Exception occured "), std::string::npos) << seen;
  // The message gets a full stop and CR LF in the log: "disk on fire" becomes "disk on fire." on a
  // line of its own.
  EXPECT_NE(seen.find("\ndisk on fire.\r\n"), std::string::npos) << seen;
}

// The configuration belongs to the whole run, so TearDown puts the defaults back; the fonts set by
// one test would otherwise reach the windows of later ones.
class ComposerLooks : public ::testing::Test {
protected:
  void SetUp() override { Form.show(); }
  void TearDown() override {
    Form.hide();
    ProgramConfig().Assign(TPMConfig());
  }
  TScriptedDialogs Dialogs;
  TComposerWindow Form;
};

TEST_F(ComposerLooks, InformationPageCarriesTheLinks) {
  // Checked first because the lines below dereference these pointers.
  ASSERT_TRUE(Controls(Form).WebSiteLink && Controls(Form).SupportLink && Controls(Form).URLMenu);
  // As the user sees it: its labels are measured when it is first shown.
  Controls(Form).PageControl->setCurrentWidget(Controls(Form).InformationPage);
  EXPECT_EQ(Controls(Form).VersionLabel->text(), QStringLiteral("Pellomar 1.0"));
  EXPECT_EQ(Controls(Form).VersionLabel->pos(), QPoint(6, 4));
  // The casts give the list one element type. The tag -1 marks labels that keep their own font
  // when the configured ones are applied, and a size equal to the hint means each label is fitted
  // to its text.
  for (QLabel* l : {Controls(Form).VersionLabel, static_cast<QLabel*>(Controls(Form).WebSiteLink), static_cast<QLabel*>(Controls(Form).SupportLink)}) {
    EXPECT_EQ(l->parentWidget(), Controls(Form).InformationPage);
    EXPECT_EQ(Tag(l), -1);
    EXPECT_EQ(l->size(), l->sizeHint()) << l->text().toStdString();
  }
  EXPECT_EQ(Controls(Form).WebSiteLink->URL, PELLOMAR_WEBSITE);
  EXPECT_EQ(Controls(Form).SupportLink->URL, std::string("mailto:") + PELLOMAR_SUPPORT_EMAIL);
  EXPECT_EQ(Controls(Form).SupportLink->text(), QStringLiteral("E-mail to support..."));
  EXPECT_FALSE(Controls(Form).WebSiteLink->text().isEmpty());
  // One under the other, below the program's name.
  EXPECT_LE(Controls(Form).VersionLabel->geometry().bottom(), Controls(Form).WebSiteLink->y());
  EXPECT_LE(Controls(Form).WebSiteLink->geometry().bottom(), Controls(Form).SupportLink->y());
}

TEST_F(ComposerLooks, ApplyFontsLeavesTheTaggedLabelsAlone) {
  // Copies taken before the fonts change, to compare with afterwards.
  const QFont linkFont = Controls(Form).WebSiteLink->font();
  const QFont nameFont = Controls(Form).VersionLabel->font();
  TPMConfig& config = ProgramConfig();
  config.TitleFont.Name = "DejaVu Serif";
  config.TitleFont.Size = 14;
  config.TitleFont.Style = fsItalic;
  config.EntryFont.Name = "DejaVu Sans";
  config.EntryFont.Size = 11;
  config.MsgFont.Name = "DejaVu Sans Mono";
  config.MsgFont.Size = 12;
  Form.ApplyFonts();

  // Compares the visible traits only, as QFont's own comparison takes in further attributes. Both
  // sizes are needed: a font set in points reports -1 pixels, and one set in pixels reports -1
  // points.
  const auto same = [](const QFont& a, const QFont& b) {
    return a.family() == b.family() && a.pointSize() == b.pointSize() && a.pixelSize() == b.pixelSize() &&
           a.italic() == b.italic() && a.bold() == b.bold() && a.underline() == b.underline();
  };
  // Labels of the fields take the title font, the two memos the message font, and the other
  // controls checked below the entry font. The three families and sizes differ, so a mix-up shows.
  for (QLabel* l : {Controls(Form).FromLabel, Controls(Form).GroupsLabel, Controls(Form).SubjectLabel, Controls(Form).BodyLabel, Controls(Form).OrgLabel, Controls(Form).CCLabel, Controls(Form).ReplyLabel,
                    Controls(Form).OtherLabel, Controls(Form).SigLabel})
    EXPECT_TRUE(same(l->font(), ToQFont(config.TitleFont))) << l->text().toStdString();
  EXPECT_TRUE(same(Controls(Form).VersionLabel->font(), nameFont));
  EXPECT_TRUE(same(Controls(Form).WebSiteLink->font(), linkFont));
  EXPECT_TRUE(same(Controls(Form).SupportLink->font(), linkFont));
  for (QWidget* w : {static_cast<QWidget*>(Controls(Form).BodyMemo), static_cast<QWidget*>(Controls(Form).SigMemo)})
    EXPECT_TRUE(same(w->font(), ToQFont(config.MsgFont)));
  for (QWidget* w : {static_cast<QWidget*>(Controls(Form).FromCombo), static_cast<QWidget*>(Controls(Form).OrgEdit),
                     static_cast<QWidget*>(Controls(Form).SendBtn), static_cast<QWidget*>(Controls(Form).StatusBar)})
    EXPECT_TRUE(same(w->font(), ToQFont(config.EntryFont)));
}

}  // namespace
