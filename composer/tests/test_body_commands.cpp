// The body's own commands: Rewrap and the external editor, as a user meets
// them in the window, and the rewrapping rules on their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "composer/BodyCommands.h"
#include "composer/ComposerSpelling.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "composer/ExternalEditor.h"
#include "composer/Rewrap.h"
#include "support/QtString.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempDir.h"

namespace {
using TLines = std::vector<std::string>;

// Numbers each word, so that a lost, doubled or swapped one shows when texts are compared:
// Words(3) gives "word0 word1 word2".
std::string Words(int n, const char* w = "word") {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(w) + std::to_string(i);
  return s;
}

// Counts the characters Qt holds, not the bytes of the UTF-8 text: "Grüße0" is 6 columns wide but
// 8 bytes long, so size() on the std::string would make such lines look too long.
std::size_t Columns(const std::string& s) { return static_cast<std::size_t>(ToQ(s).size()); }

TEST(Rewrap, ParagraphsAreJoinedAndBrokenWithin72ColumnsUnderTheirQuotePrefix) {
  const struct {
    const char* what;
    TLines typed, wrapped;
  } cases[] = {
      {"short lines joined", {"one", "two three", "", "four"}, {"one two three", "", "four"}},
      {"quotes kept apart by depth", {"> a", "> b", ">> c", "> > d", "> > e", "plain"}, {"> a b", ">> c", "> > d e", "plain"}},
      {"an empty quoted line ends a paragraph", {"> a", ">", "> b"}, {"> a", ">", "> b"}},
      {"indented lines stay", {"text", "    code();", "  more"}, {"text", "    code();", "  more"}},
      {"the signature stays", {"a", "b", "-- ", "Ann", "Example"}, {"a b", "-- ", "Ann", "Example"}},
      {"trailing blanks go", {"a  ", "b "}, {"a b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RewrapLines(c.typed), c.wrapped) << c.what;

  // One long line under each kind of prefix. Its 40 words make 309 columns before the prefix is
  // added, so at least five lines must come out.
  for (const std::string& prefix : {std::string(), std::string("> "), std::string(">> "), std::string("> > ")}) {
    const std::string text = Words(40, "Grüße");
    const TLines out = RewrapLines({prefix + text});
    ASSERT_GT(out.size(), 1u) << prefix;
    std::string joined;
    for (const auto& l : out) {
      EXPECT_LE(Columns(l), kRewrapColumns) << l;
      if (&l != &out.back()) {
        // The longest word here has 7 columns. A line of 64 or fewer could still take a space and
        // such a word within 72, so a full line has at least 65 and passes the looser bound of
        // more than 60.
        EXPECT_GT(Columns(l), kRewrapColumns - 12) << "filled: " << l;  // the next word would not fit
      }
      // Has to stop the test on a mismatch: the next line cuts off the prefix, and substr throws
      // when a line is shorter than that.
      ASSERT_EQ(l.substr(0, prefix.size()), prefix);
      joined += (joined.empty() ? "" : " ") + l.substr(prefix.size());
    }
    EXPECT_EQ(joined, text);
    EXPECT_LE(Columns(out.back()), kRewrapColumns);
  }
  const std::string longWord(100, 'x');
  EXPECT_EQ(RewrapLines({"a " + longWord + " b"}), (TLines{"a", longWord, "b"}));
}

TEST(ExternalEditor, CommandsAreSplitAsAShellSplitsWordsAndNothingIsExpanded) {
  const struct {
    const char* typed;
    QStringList words;
  } cases[] = {
      {"vim", {"vim"}},
      {"  emacs   -nw ", {"emacs", "-nw"}},
      {"'/opt/my editor/ed' -c 'set tw=72'", {"/opt/my editor/ed", "-c", "set tw=72"}},
      {"\"a \\\"b\\\" c\" d\\ e", {"a \"b\" c", "d e"}},
      {"ed $HOME `id` $(id)", {"ed", "$HOME", "`id`", "$(id)"}},
      {"ed 'unclosed", {}},
  };
  // In the fourth case a backslash keeps a quote inside double quotes and a blank outside them,
  // which leaves two words. An unclosed quote gives an empty list, not the words read before it.
  for (const auto& c : cases) EXPECT_EQ(TExternalEditor::ShellWords(QString::fromUtf8(c.typed)), c.words) << c.typed;
}

TEST(ExternalEditor, ADesktopEntrysCommandGetsTheFileAsOneArgument) {
  const QString file = QStringLiteral("/tmp/a b;$(x)/message.txt");
  EXPECT_EQ(TExternalEditor::DesktopCommand(QStringLiteral("gedit --new-window %U"), file),
            (QStringList{"gedit", "--new-window", file}));
  // %i and %c vanish without leaving empty arguments, and since no code asks for the file it is
  // added at the end.
  EXPECT_EQ(TExternalEditor::DesktopCommand(QStringLiteral("\"my editor\" -n %i %c"), file), (QStringList{"my editor", "-n", file}));
  EXPECT_EQ(TExternalEditor::DesktopCommand(QStringLiteral("ed 100%%"), file), (QStringList{"ed", "100%", file}));
}

class BodyCommands : public ::testing::Test {
protected:
  void SetUp() override {
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Controls(form).BodyMemo->setFocus();
  }
  // setenv changes the whole process, so without this the next test would still find this one's
  // command in VISUAL.
  void TearDown() override {
    form.hide();
    unsetenv("VISUAL");
    unsetenv("EDITOR");
  }
  std::string Body() const { return FromQ(Controls(form).BodyMemo->toPlainText()); }
  void SetBody(const std::string& text) { Controls(form).BodyMemo->setPlainText(ToQ(text)); }
  std::string Note() const { return Controls(form).StatusBar->PanelText(Controls(form).StatusBar->PanelCount() - 1); }
  // An editor script in a folder whose name a shell would take apart.
  std::string Script(const std::string& body) {
    const std::string folder = dir.Path() + "/my editor;$(touch x)";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/edit.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return "'" + path + "'";
  }
  // qWaitFor goes on handling events, which the window needs to learn that the editor has ended.
  // It returns true at once when no editor is running, as after one that could not start, and
  // false after ten seconds.
  bool WaitForEditor() {
    return QTest::qWaitFor([&] { return !Controls(form).BodyCommands->Editor().Running(); }, 10000);
  }

  TScriptedDialogs dialogs;
  TTempDir dir;
  TComposerWindow form;
};

TEST_F(BodyCommands, CtrlRRewrapsTheParagraphAtTheCaretAsOneUndoStep) {
  const std::string para = Words(30), other = Words(20, "other");
  SetBody(para + "\n\n" + other);
  QTextCursor c = Controls(form).BodyMemo->textCursor();
  c.setPosition(10);
  Controls(form).BodyMemo->setTextCursor(c);
  QTest::keyClick(Controls(form).BodyMemo, Qt::Key_R, Qt::ControlModifier);
  const std::string wrapped = Body();
  EXPECT_EQ(wrapped.substr(wrapped.find("\n\n")), "\n\n" + other) << "only the paragraph at the caret";
  const TLines expected = RewrapLines({para});
  std::string first;
  for (const auto& l : expected) first += (first.empty() ? "" : "\n") + l;
  EXPECT_EQ(wrapped.substr(0, wrapped.find("\n\n")), first);
  QTest::keyClick(Controls(form).BodyMemo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Body(), para + "\n\n" + other);

  // A selection takes every paragraph it touches.
  c.setPosition(5);
  // The second paragraph starts at para.size() + 2, after the two line breaks, so the selection
  // reaches only three characters into it. Its 149 columns have to be wrapped all the same.
  c.setPosition(static_cast<int>(para.size()) + 5, QTextCursor::KeepAnchor);
  Controls(form).BodyMemo->setTextCursor(c);
  QTest::keyClick(Controls(form).BodyMemo, Qt::Key_R, Qt::ControlModifier);
  for (const auto& line : QString::fromStdString(Body()).split(QLatin1Char('\n')))
    EXPECT_LE(line.size(), 72) << line.toStdString();
}

TEST_F(BodyCommands, TheBodysMenuOffersBothCommands) {
  std::unique_ptr<QMenu> menu(Controls(form).Spelling->CreateBodyMenu(QPoint(5, 5)));
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_TRUE(texts.contains(QLatin1String(TBodyCommands::kRewrap))) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts.contains(QLatin1String(TBodyCommands::kEditExternally)));
}

// The editor runs while the window goes on: the body is read-only until it
// exits, then holds what the editor left in the file.
TEST_F(BodyCommands, CtrlERunsTheEditorWithoutAShellAndReadsTheFileBack) {
  // The script loops until this file exists, so the test, not a timer, decides how long the editor
  // runs.
  const std::string gate = dir.Path() + "/go";
  setenv("EDITOR", "vi", 1);  // VISUAL comes first
  // The script leaves with status 3 unless it gets exactly --flag and one more argument, which it
  // takes for the file. With any other count the line expected further down would never be
  // written.
  setenv("VISUAL", (Script("[ \"$1\" = --flag ] && [ $# -eq 2 ] || exit 3\n"
                           "while [ ! -e '" + gate + "' ]; do sleep 0.05; done\n"
                           "echo 'A line from the editor' >> \"$2\"\n") +
                    " --flag")
                       .c_str(),
         1);
  SetBody("Dear all,\n\nthe text.");
  QTest::keyClick(Controls(form).BodyMemo, Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(Controls(form).BodyCommands->Editor().Running()) << Note();
  EXPECT_TRUE(Controls(form).BodyMemo->isReadOnly());
  EXPECT_EQ(Note(), TBodyCommands::kEditing);
  // The read-only body has to drop these keys. Nor may they turn up once the editor has ended, as
  // the exact text expected further down shows.
  QTest::keyClicks(Controls(form).BodyMemo, "typed meanwhile");
  QTest::qWait(100);  // events still flow while the editor runs
  EXPECT_EQ(Body(), "Dear all,\n\nthe text.");
  // Closing now would lose what the editor holds: the window asks first.
  dialogs.Questions.clear();
  // The answer is queued before close() because the question is asked inside that call. No keeps
  // the window open and the editor running, which the steps after it rely on.
  dialogs.Push(TModalResult::No);
  form.close();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Text, TBodyCommands::kCloseWhileEditing);
  EXPECT_TRUE(form.isVisible());
  std::ofstream(gate) << "";
  ASSERT_TRUE(WaitForEditor());
  EXPECT_FALSE(Controls(form).BodyMemo->isReadOnly());
  // The body had no final line break, yet the line from echo starts a new one and the body ends
  // without a break: the file ends with one when the editor gets it, and the last one is dropped
  // on reading back.
  EXPECT_EQ(Body(), "Dear all,\n\nthe text.\nA line from the editor");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x")) << "a shell ran the command";
  QTest::keyClick(Controls(form).BodyMemo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Body(), "Dear all,\n\nthe text.");
}

TEST_F(BodyCommands, AFailingOrMissingEditorLeavesTheBodyAsItWas) {
  const struct {
    std::string command;
    const char* note;
  } cases[] = {
      {Script("echo changed > \"$1\"\nexit 1\n"), "The editor ended with an error; the message body is as it was"},
      {Script("echo changed > \"$1\"\nkill -9 $$\n"), "The editor ended with an error; the message body is as it was"},
      {"/nonexistent/editor", "The editor /nonexistent/editor could not be started; the message body is as it was"},
  };
  for (const auto& c : cases) {
    setenv("VISUAL", c.command.c_str(), 1);
    SetBody("As it was");
    QTest::keyClick(Controls(form).BodyMemo, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(WaitForEditor()) << c.command;
    // The scripts write to the file before they fail, so a body read back regardless would say
    // "changed".
    EXPECT_EQ(Body(), "As it was") << c.command;
    EXPECT_FALSE(Controls(form).BodyMemo->isReadOnly());
    EXPECT_EQ(Note(), c.note);
  }
}
}  // namespace
