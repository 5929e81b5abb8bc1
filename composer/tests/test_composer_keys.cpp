// Keys and focus in the composer as a user meets them: what gets selected on
// entering a field, what Enter does in From, how long a field may be.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QMenu>
#include <QTest>

#include <string>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "support/QtText.h"
#include "tests/kit/Registered.h"
#include "tests/kit/ScriptedDialogs.h"

namespace {

class ComposerKeys : public ::testing::Test {
protected:
  void SetUp() override {
    form.show();
    Activate(&form);
  }
  void TearDown() override { form.hide(); }

  // A failed ASSERT returns only from this function. Called from SetUp it makes googletest skip
  // the test body, but AwayAndBack and the test that called it run on, already marked as failed.
  static void Activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
  // Another window of the program takes the focus and gives it back, as when
  // the user switches away and back or answers a question.
  void AwayAndBack() {
    // Each activation is waited for, so the loss and the return of the focus have been handled
    // before the next step.
    QWidget other;
    other.show();
    Activate(&other);
    other.hide();
    Activate(&form);
  }

  TScriptedDialogs dialogs;
  TComposerWindow form;
};

// A restored value the user put the caret into without editing it.
void CaretAtEnd(TEdit* edit) {
  // End drops the selection that entering the field made. The field must still count as
  // unmodified, or the checks after this would not cover the case in which entering selects the
  // text.
  QTest::keyClick(edit, Qt::Key_End);
  ASSERT_FALSE(edit->hasSelectedText());
  ASSERT_FALSE(edit->Modified());
}

TEST_F(ComposerKeys, OnlyMovingTheFocusInsideTheWindowSelectsARestoredValue) {
  Controls(form).OrgEdit->SetText("Acme");
  Controls(form).OrgEdit->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Controls(form).OrgEdit->selectedText(), "Acme") << "Tab into an untouched field selects it";
  CaretAtEnd(Controls(form).OrgEdit);

  // The field is still unedited, so only the way the focus comes back can keep it from being
  // selected; if it were, the next key would replace "Acme".
  AwayAndBack();
  EXPECT_EQ(QApplication::focusWidget(), Controls(form).OrgEdit);
  EXPECT_FALSE(Controls(form).OrgEdit->hasSelectedText()) << "coming back to the window";

  QMenu menu;
  menu.addAction(QStringLiteral("item"));
  menu.popup(Controls(form).OrgEdit->mapToGlobal(QPoint(5, 5)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  menu.close();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), Controls(form).OrgEdit);
  EXPECT_FALSE(Controls(form).OrgEdit->hasSelectedText()) << "a menu closing";

  Controls(form).PageControl->setCurrentWidget(Controls(form).AdditionalPage);
  Controls(form).PageControl->setCurrentWidget(Controls(form).StandardPage);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), Controls(form).OrgEdit);
  EXPECT_FALSE(Controls(form).OrgEdit->hasSelectedText()) << "a page switch";

  // The key appends, which shows that the caret too stayed at the end through all three returns.
  QTest::keyClicks(Controls(form).OrgEdit, "!");
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "Acme!");
}

TEST_F(ComposerKeys, ALoadedBodyStaysUnselectedWhenTheWindowComesBack) {
  Controls(form).BodyMemo->SetText("a loaded body");
  Controls(form).BodyMemo->setFocus(Qt::MouseFocusReason);
  EXPECT_TRUE(Controls(form).BodyMemo->textCursor().hasSelection());
  // Ctrl+End drops the selection made on entry and leaves the caret at the end, where the "!" has
  // to land after the window comes back.
  QTest::keyClick(Controls(form).BodyMemo, Qt::Key_End, Qt::ControlModifier);
  AwayAndBack();
  EXPECT_FALSE(Controls(form).BodyMemo->textCursor().hasSelection());
  QTest::keyClicks(Controls(form).BodyMemo, "!");
  EXPECT_EQ(Controls(form).BodyMemo->Text(), "a loaded body!");
  // Entering the field from the keyboard still selects while it is untouched.
  Controls(form).SigMemo->SetText("-- me");
  Controls(form).SigMemo->setFocus(Qt::BacktabFocusReason);
  EXPECT_EQ(Controls(form).SigMemo->textCursor().selectedText(), "-- me");
}

TEST_F(ComposerKeys, TypingAtStartReplacesTheFromPlaceholder) {
  EXPECT_TRUE(Controls(form).FromCombo->hasFocus());
  EXPECT_EQ(FromQ(Controls(form).FromCombo->lineEdit()->selectedText()), TComposerWindow::kFromPlaceholder);
  // The start-up question takes the focus and gives it back.
  AwayAndBack();
  // The placeholder must still be selected, so that the first key replaces it. Coming back may
  // therefore not clear a selection, just as it may not make a new one.
  QTest::keyClicks(Controls(form).FromCombo->lineEdit(), "me@x");
  EXPECT_EQ(Controls(form).FromCombo->Text(), "me@x");
}

class ComposerFrom : public ComposerKeys {
protected:
  void SetUp() override {
    ComposerKeys::SetUp();
    auto& senders = form.Senders();
    senders.SetFromHistory({"bob@x.org", "ann@x.org"});
    senders.SenderProfiles.SetValue("O:bob@x.org", "Stored Org");
    senders.SenderProfiles.SetValue("R:bob@x.org", "stored@x.org");
    senders.SenderProfiles.SetValue("S:bob@x.org", "stored sig");
    Controls(form).OrgEdit->SetText("Typed Org");
    Controls(form).ReplyEdit->SetText("typed@x.org");
    Controls(form).SigMemo->SetText("typed sig");
  }
};

TEST_F(ComposerFrom, EnterKeepsARetypedAddressAndItsTexts) {
  QLineEdit* line = Controls(form).FromCombo->lineEdit();
  line->setFocus(Qt::TabFocusReason);
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    // The first pass left an address in the field; without this the second would add to it.
    line->selectAll();
    QTest::keyClicks(line, "BOB@x.org");
    QTest::keyClick(line, key);
    EXPECT_EQ(Controls(form).FromCombo->Text(), "BOB@x.org");
    EXPECT_EQ(Controls(form).OrgEdit->Text(), "Typed Org");
    EXPECT_EQ(Controls(form).ReplyEdit->Text(), "typed@x.org");
    EXPECT_EQ(Controls(form).SigMemo->Text(), "typed sig");
  }
  EXPECT_EQ(Controls(form).FromCombo->count(), 2) << "Enter adds nothing to the history";
}

TEST_F(ComposerFrom, ChoosingFromTheListRestoresTheProfile) {
  Controls(form).FromCombo->lineEdit()->setFocus(Qt::TabFocusReason);
  Controls(form).FromCombo->showPopup();
  QAbstractItemView* list = Controls(form).FromCombo->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(Controls(form).FromCombo->Text(), "bob@x.org");
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "Stored Org");
  EXPECT_EQ(Controls(form).ReplyEdit->Text(), "stored@x.org");
  EXPECT_EQ(Controls(form).SigMemo->Text(), "stored sig");
  // An arrow key on the closed list chooses the next entry, as on any drop-down list.
  QTest::keyClick(Controls(form).FromCombo->lineEdit(), Qt::Key_Down);
  EXPECT_EQ(Controls(form).FromCombo->Text(), "ann@x.org");
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "");
}

TEST_F(ComposerKeys, SingleLineFieldsHoldWhatAMessageFileCan) {
  // QLineEdit holds 32767 characters unless told otherwise, so both lengths would be cut; the
  // second passes 65535 as well.
  const std::string long1(40000, 'a'), long2(70000, 'b');
  TMessageTexts texts = form.MessageTexts();
  texts.From = long1;
  texts.Groups = long2;
  // The added last letter sets these fields apart, so a value that ends up in the wrong field
  // shows.
  texts.Subject = long1 + "s";
  texts.Organization = long2 + "o";
  texts.CC = long1 + "c";
  texts.ReplyTo = long1 + "r";
  form.SetMessageTexts(texts, true);
  const TMessageTexts back = form.MessageTexts();
  EXPECT_EQ(back.From, texts.From);
  EXPECT_EQ(back.Groups, texts.Groups);
  EXPECT_EQ(back.Subject, texts.Subject);
  EXPECT_EQ(back.Organization, texts.Organization);
  EXPECT_EQ(back.CC, texts.CC);
  EXPECT_EQ(back.ReplyTo, texts.ReplyTo);
  // The user may go on typing past Qt's usual limit too.
  Controls(form).SubjEdit->setFocus(Qt::MouseFocusReason);
  // Entering may have selected the unedited text, and "!" would then replace it all; End puts the
  // caret after it.
  QTest::keyClick(Controls(form).SubjEdit, Qt::Key_End);
  QTest::keyClicks(Controls(form).SubjEdit, "!");
  EXPECT_EQ(Controls(form).SubjEdit->Text(), texts.Subject + "!");
}

}  // namespace
