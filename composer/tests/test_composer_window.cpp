#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QSignalSpy>
#include <QTest>

#include "tests/kit/ScriptedDialogs.h"
#include "support/DialogSeam.h"
#include "support/QtText.h"
#include "tests/kit/Registered.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "tests/kit/TestPeers.h"

namespace {

class ComposerWindow : public ::testing::Test {
protected:
  void SetUp() override { form.show(); }
  void TearDown() override { form.hide(); }

  void Fill(const std::string& from, const std::string& groups, const std::string& subject,
            const std::string& body) {
    Controls(form).FromCombo->SetText(from);
    Controls(form).GroupEdit->SetText(groups);
    Controls(form).SubjEdit->SetText(subject);
    Controls(form).BodyMemo->SetText(body);
  }
  bool CanPost() const { return Controls(form).PreviewBtn->isEnabled(); }
  std::string SizePanel() const { return Controls(form).StatusBar->PanelText(0); }
  std::string ModifiedPanel() const { return Controls(form).StatusBar->PanelText(1); }

  TScriptedDialogs dialogs;
  TComposerWindow form;
};

TEST_F(ComposerWindow, StartsWithPlaceholdersAndNothingToPost) {
  EXPECT_EQ(Controls(form).FromCombo->Text(), "Select or type in your E-mail");
  EXPECT_EQ(Controls(form).GroupEdit->Text(), "Type in any number of desired newsgroups delimited with comma");
  EXPECT_EQ(Controls(form).SubjEdit->Text(), "Type in a subject of your message");
  EXPECT_EQ(Controls(form).BodyMemo->Text(), "Replace with your text");
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "");
  EXPECT_FALSE(Controls(form).PreviewBtn->isEnabled());
  EXPECT_FALSE(Controls(form).SendBtn->isEnabled());
  EXPECT_EQ(SizePanel(), "Message size: 22 byte(s)");
  EXPECT_EQ(ModifiedPanel(), "");
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(Controls(form).SigCheck->isChecked());
  EXPECT_EQ(Controls(form).PageControl->currentWidget(), Controls(form).StandardPage);
  EXPECT_EQ(Controls(form).StatusBar->PanelCount(), 3);
  EXPECT_TRUE(dialogs.Questions.empty());
  EXPECT_EQ(dialogs.Preparations, 0) << "the web view is made ready only for something to send";
}

TEST_F(ComposerWindow, PreviewAndSendNeedSenderGroupsSubjectAndOwnBody) {
  const std::string P = "Replace with your text";
  struct Case {
    const char* what;
    std::string from, groups, subject, body;
    bool enabled;
  } cases[] = {
      {"body still the placeholder", "me@x.org", "a.b", "hi", P, false},
      {"one character added to the body", "me@x.org", "a.b", "hi", P + "!", true},
      {"empty body", "me@x.org", "a.b", "hi", "", true},
      {"blank sender", "  \t", "a.b", "hi", "text", false},
      {"empty groups", "me@x.org", "", "hi", "text", false},
      {"blank subject", "me@x.org", "a.b", " ", "text", false},
      {"sender placeholder", "Select or type in your E-mail", "a.b", "hi", "text", false},
      {"groups placeholder", "me@x.org", "Type in any number of desired newsgroups delimited with comma", "hi",
       "text", false},
      {"subject placeholder", "me@x.org", "a.b", "Type in a subject of your message", "text", false},
      {"placeholder differs in case", "select or type in your e-mail", "a.b", "hi", "text", true},
  };
  for (const auto& c : cases) {
    Fill("", "", "", P);
    dialogs.Preparations = 0;
    Fill(c.from, c.groups, c.subject, c.body);
    EXPECT_EQ(Controls(form).PreviewBtn->isEnabled(), c.enabled) << c.what;
    EXPECT_EQ(Controls(form).SendBtn->isEnabled(), c.enabled) << c.what;
    // Something to send: the web view gets ready in the background.
    EXPECT_EQ(dialogs.Preparations > 0, c.enabled) << c.what;
  }
}

TEST_F(ComposerWindow, SizePanelCountsTheEncodedBody) {
  struct Case {
    std::string body;
    int size;
  } cases[] = {
      {"ab\r\ncd", 10},   // each CR LF is six bytes
      {"", 0},
      {"a b", 3},
      {"1.", 6},
      {"\xC3\xA9", 6},    // one character, two bytes
      {"x\r\n\r\n", 13},
      {"a\xC2\xA0" "b", 8},       // a non-breaking space stays what it is
      {"\xE2\x82\xAC", 9},        // three bytes
      {"\xF0\x9F\x98\x80", 12},  // four bytes, two UTF-16 units
  };
  for (const auto& c : cases) {
    Controls(form).BodyMemo->SetText(c.body);
    EXPECT_EQ(Controls(form).BodyMemo->Text(), c.body);
    EXPECT_EQ(SizePanel(), "Message size: " + std::to_string(c.size) + " byte(s)") << c.body;
  }
  // A lone surrogate leaves as U+FFFD, three bytes.
  Controls(form).BodyMemo->setPlainText(QString(QChar(0xD800)) + QLatin1Char('a'));
  EXPECT_EQ(SizePanel(), "Message size: 10 byte(s)");
  // A line break typed with Shift+Enter is a line break like any other.
  Controls(form).BodyMemo->setPlainText(QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("b"));
  EXPECT_EQ(Controls(form).BodyMemo->Text(), "a\r\nb");
  EXPECT_EQ(SizePanel(), "Message size: 8 byte(s)");
  // The signature is not counted.
  Controls(form).SigMemo->SetText("a long signature");
  form.UpdateCommandState();
  EXPECT_EQ(SizePanel(), "Message size: 8 byte(s)");
}

TEST_F(ComposerWindow, EveryMessageTextSetsModified) {
  struct Case {
    const char* what;
    std::function<void(TComposerWindow&)> edit;
  } cases[] = {
      {"From", [](TComposerWindow& f) { Controls(f).FromCombo->SetText("me@x.org"); }},
      {"Groups", [](TComposerWindow& f) { Controls(f).GroupEdit->SetText("a.b"); }},
      {"Subject", [](TComposerWindow& f) { Controls(f).SubjEdit->SetText("s"); }},
      {"Organization", [](TComposerWindow& f) { Controls(f).OrgEdit->SetText("o"); }},
      {"CC", [](TComposerWindow& f) { Controls(f).CCEdit->SetText("c@x.org"); }},
      {"Reply-To", [](TComposerWindow& f) { Controls(f).ReplyEdit->SetText("r@x.org"); }},
      {"Other", [](TComposerWindow& f) { Controls(f).OtherMemo->SetText("X-A: b"); }},
      {"Signature", [](TComposerWindow& f) { Controls(f).SigMemo->SetText("sig"); }},
      {"Body", [](TComposerWindow& f) { Controls(f).BodyMemo->SetText("b"); }},
  };
  for (const auto& c : cases) {
    form.SetModified(false);
    EXPECT_EQ(ModifiedPanel(), "") << c.what;
    c.edit(form);
    EXPECT_TRUE(form.Modified()) << c.what;
    EXPECT_EQ(ModifiedPanel(), "Modified") << c.what;
  }
}

TEST_F(ComposerWindow, CCEditLeavesTheCommandStateAlone) {
  // CC only marks the message; the size panel is not recomputed by it.
  Controls(form).StatusBar->SetPanelText(0, "stale");
  Controls(form).CCEdit->SetText("c@x.org");
  EXPECT_EQ(ModifiedPanel(), "Modified");
  EXPECT_EQ(SizePanel(), "Message size: 22 byte(s)");  // SetModified updated it once
  Controls(form).StatusBar->SetPanelText(0, "stale");
  Controls(form).CCEdit->SetText("d@x.org");
  EXPECT_EQ(SizePanel(), "stale");
}

TEST_F(ComposerWindow, GroupsChangeEmptiesTheGroupList) {
  Controls(form).GroupEdit->SetText("z.z, a.a, A.A");
  EXPECT_EQ(form.Groups().GroupCount(), 2);
  EXPECT_EQ(form.Groups().GroupAt(0), "a.a");
  Controls(form).GroupEdit->SetText("b.b");
  EXPECT_EQ(form.Groups().GroupCount(), 1);
  EXPECT_EQ(form.Groups().GroupAt(0), "b.b");
  Controls(form).GroupEdit->SetText("a.a,,b.b");
  EXPECT_THROW(
      {
        try {
          form.Groups().GroupCount();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "Group name should not be empty!");
          throw;
        }
      },
      Exception);
}

TEST_F(ComposerWindow, RequestHonoursTheSignatureBox) {
  Fill("me@x.org", "z.z, a.a", "Hi", "one\r\ntwo\r\n");
  Controls(form).SigMemo->SetText("sig");
  EXPECT_EQ(MakePreviewRequest(form.Groups(), form.PostFields()),
            "FR=me%40x%2Eorg&NG=a%2Ea&SUB=Hi&ORG=&type=power&BD=one%0Atwo%0Asig&DOPREV=Preview&SP=n&SCC=n");
  Controls(form).SigCheck->setChecked(false);
  EXPECT_EQ(MakePostRequest(form.PostFields(), "a.a,b.b", false),
            "FR=me%40x%2Eorg&NG=a%2Ea%2Cb%2Eb&SUB=Hi&ORG=&type=power&BD=one%0Atwo&DOSEND=Send&SP=n&SCC=n");
  Controls(form).GroupEdit->SetText("");
  EXPECT_EQ(MakePreviewRequest(form.Groups(), form.PostFields()), "");
}

void Click(QWidget* w) {
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const QString& text) {
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, text);
  QApplication::sendEvent(w, &key);
}

TEST_F(ComposerWindow, ClickSelectsAllOnlyUntilTheUserTyped) {
  for (TEdit* edit : {Controls(form).SubjEdit, Controls(form).GroupEdit, Controls(form).CCEdit}) {
    edit->SetText("program text");
    Click(edit);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("program text"));
    Type(edit, QStringLiteral("x"));  // replaces the selection
    EXPECT_EQ(edit->Text(), "x");
    Click(edit);
    EXPECT_FALSE(edit->hasSelectedText());
  }
  Controls(form).BodyMemo->SetText("body");
  Click(Controls(form).BodyMemo->viewport());
  EXPECT_EQ(Controls(form).BodyMemo->textCursor().selectedText(), QStringLiteral("body"));
  Type(Controls(form).BodyMemo, QStringLiteral("x"));
  EXPECT_EQ(Controls(form).BodyMemo->Text(), "x");
  Click(Controls(form).BodyMemo->viewport());
  EXPECT_FALSE(Controls(form).BodyMemo->textCursor().hasSelection());
}

TEST_F(ComposerWindow, KeyboardEntryOfGroupsDoesNotSelectAfterAnEdit) {
  // The Groups field has no automatic select-all: once edited, Tab into it keeps the text unselected.
  Controls(form).GroupEdit->setModified(true);
  Controls(form).GroupEdit->deselect();
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(Controls(form).GroupEdit, &in);
  EXPECT_FALSE(Controls(form).GroupEdit->hasSelectedText());
  Controls(form).SubjEdit->setModified(true);
  QApplication::sendEvent(Controls(form).SubjEdit, &in);
  EXPECT_TRUE(Controls(form).SubjEdit->hasSelectedText());
}

TEST_F(ComposerWindow, EscClosesOnlyWithoutModifiers) {
  struct Case {
    Qt::KeyboardModifiers mods;
    bool closes;
  } cases[] = {{Qt::NoModifier, true},
               {Qt::ShiftModifier, false},
               {Qt::ControlModifier, false},
               {Qt::AltModifier, false},
               {Qt::KeypadModifier, true}};
  for (const auto& c : cases) {
    form.show();
    int closed = 0;
    auto conn = QObject::connect(&form, &TComposerWindow::Closed, [&] { ++closed; });
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, c.mods);
    QApplication::sendEvent(Controls(form).BodyMemo, &esc);
    QObject::disconnect(conn);
    EXPECT_EQ(closed, c.closes ? 1 : 0) << c.mods;
    EXPECT_EQ(form.isVisible(), !c.closes) << c.mods;
  }
  form.show();
  int closed = 0;
  QObject::connect(&form, &TComposerWindow::Closed, [&] { ++closed; });
  Controls(form).ExitButton->click();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(form.isVisible());
}

// The window as a user drives it: the fields typed into, the commands by their keys.
TEST_F(ComposerWindow, ATypedMessageGoesOutOrWaitsByTheCommandsKeys) {
  peers::TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content("<p>posted</p>", "text/html");
  });
  peers::TInetScope scope(server.HostText());
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const TComposerControls ui = Controls(form);
  const std::pair<QWidget*, QString> typed[] = {{ui.FromCombo, QStringLiteral("ann@example.org")},
                                                {ui.GroupEdit, QStringLiteral("alt.test")},
                                                {ui.SubjEdit, QStringLiteral("Hello")},
                                                {ui.BodyMemo, QStringLiteral("Body text")}};
  for (const auto& [field, text] : typed) {
    field->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
  }
  ASSERT_TRUE(ui.SendBtn->isEnabled());

  // A mnemonic clicks its button once the button has shown itself pressed.
  dialogs.Push(TModalResult::Ok);  // the answer page
  QSignalSpy sent(ui.SendBtn, &QPushButton::clicked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(sent.wait(10000));
  ASSERT_EQ(server.Seen().size(), 1u);
  for (const char* field : {"FR=ann%40example%2Eorg&", "NG=alt%2Etest&", "SUB=Hello&", "BD=Body+text&"})
    EXPECT_NE(server.Seen()[0].Body.find(field), std::string::npos) << field << " in " << server.Seen()[0].Body;
  EXPECT_EQ(dialogs.Pending(), 0u) << "no answer page was shown";

  QSignalSpy later(ui.SendLaterBtn, &QPushButton::clicked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
  ASSERT_TRUE(later.wait(10000));
  EXPECT_EQ(server.Seen().size(), 1u) << "Send later sends nothing now";
  EXPECT_EQ(ui.OutboxLabel->text(), "Outbox: 1");
  EXPECT_EQ(ui.StatusBar->PanelText(2), "The message waits in the outbox");
}

TEST_F(ComposerWindow, ResizeKeepsFieldsAndButtonsAtTheEdges) {
  for (int width : {520, 800, 400}) {
    form.resize(width, 500);
    QApplication::processEvents();
    const int page = Controls(form).StandardPage->width();
    EXPECT_EQ(Controls(form).FromCombo->x() + Controls(form).FromCombo->width(), page - 6) << width;
    EXPECT_EQ(Controls(form).OrgEdit->x() + Controls(form).OrgEdit->width(), page - 6) << width;
    EXPECT_EQ(Controls(form).CCEdit->x() + Controls(form).CCEdit->width(), page - 8) << width;
    EXPECT_EQ(Controls(form).OtherMemo->x() + Controls(form).OtherMemo->width(), page - 6) << width;
    EXPECT_EQ(Controls(form).BodyMemo->geometry(), QRect(8, 0, Controls(form).BodyPanel->width() - 16, Controls(form).BodyPanel->height())) << width;
    EXPECT_EQ(Controls(form).FilePanel->x() + Controls(form).FilePanel->width(), form.width()) << width;
    EXPECT_EQ(Controls(form).ProgramPanel->x() + Controls(form).ProgramPanel->width(), Controls(form).CommandPanel->width()) << width;
  }
}


// However small the user drags it, no control covers another and each stays
// inside the window, with room for some body text.
TEST_F(ComposerWindow, AtItsSmallestSizeEveryControlStaysUsable) {
  for (const QSize asked : {QSize(300, 200), QSize(1, 1)}) {
    form.resize(asked);
    QApplication::processEvents();
    EXPECT_GT(form.width(), asked.width());
    // What the user sees of a control: a check box's own text, not its laid-out box.
    const auto inWindow = [&](QWidget* w) {
      const QSize size = w == Controls(form).SigCheck ? w->sizeHint() : w->size();
      return QRect(w->mapTo(&form, QPoint(0, 0)), size);
    };
    const std::vector<QWidget*> controls = {Controls(form).PreviewBtn, Controls(form).SendBtn,    Controls(form).SigCheck,  Controls(form).SetupButton,
                                            Controls(form).ExitButton, Controls(form).SaveButton, Controls(form).LoadButton, Controls(form).BodyLabel,
                                            Controls(form).PageControl->tabBar()};
    const auto name = [&](QWidget* w) {
      const char* names[] = {"Preview", "Send", "SigCheck", "Setup", "Exit", "Save", "Load", "BodyLabel", "Tabs"};
      const QRect r = inWindow(w);
      return std::string(names[std::find(controls.begin(), controls.end(), w) - controls.begin()]) + " " +
             std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
             std::to_string(r.height());
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const QRect a = inWindow(controls[i]);
      EXPECT_TRUE(form.rect().contains(a)) << name(controls[i]);
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(a.intersects(inWindow(controls[j])))
            << name(controls[i]) << " and " << name(controls[j]);
      }
    }
    EXPECT_GE(Controls(form).BodyMemo->height(), 3 * Controls(form).BodyMemo->fontMetrics().lineSpacing());
  }
}

}  // namespace
