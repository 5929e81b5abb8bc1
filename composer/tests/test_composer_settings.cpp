/*
 * Works the Setup dialog from an open composer window and checks that a large font leaves nothing
 * cut off, and that the font, the senders and the window's position come back in a second window.
 * Setup holds the caller in its own event loop, so a zero timer is queued before it opens; the
 * timer fires inside that loop, presses the dialog's buttons and ends it with OK. The fonts come
 * from answers pushed beforehand, one for each font button pressed. The program configuration is
 * global, so a test copies it at the start and assigns it back at the end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempStore.h"
#include "support/DialogSeam.h"
#include "settings/ProgramConfig.h"
#include "tests/kit/Registered.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "composer/ComposerSenders.h"
#include "settings/SetupDialog.h"

namespace {
// Clicks Setup..., as the user does.
void ExecuteSetupFromComposer(TComposerWindow& form) {
  // Finds the button by its caption, in which & marks the shortcut letter and is part of text().
  // With no match nothing is clicked.
  for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
    if (b->text() == QLatin1String("S&etup...")) b->click();
}

// Presses a font button of the Setup dialog and then OK, once it is up.
void ChooseFontInSetupThenOk() {
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* setup = qobject_cast<TSetupDialog*>(w); setup && setup->isVisible()) {
        setup->MessageFontButton->click();
        setup->OkButton->click();
      }
  });
}
}  // namespace

// A 20 pt font chosen in Setup for the fields and the titles: the window
// grows, and no caption, label or status panel is cut off.
TEST(ComposerSettings, ALargeFontClipsNothing) {
  TTempStore temp;
  TScriptedDialogs dialogs;
  TPMConfig saved;
  saved.Assign(ProgramConfig());
  TComposerWindow form;
  form.show();
  const QSize normal = form.size();
  TAnswer big;
  big.EditFont = [](TFont& f) {
    f.Name = "DejaVu Sans";
    f.Size = 20;
  };
  dialogs.Push(big);
  dialogs.Push(big);
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* setup = qobject_cast<TSetupDialog*>(w); setup && setup->isVisible()) {
        setup->OtherFontButton->click();
        setup->TitlesFontButton->click();
        setup->OkButton->click();
      }
  });
  ExecuteSetupFromComposer(form);
  QCoreApplication::processEvents();
  EXPECT_GT(form.width(), normal.width());
  EXPECT_GT(form.height(), normal.height());
  // Checks each level up to the form, because a widget can fit its parent while the parent itself
  // is cut off. The widget must lie inside the form, or the walk would run into a null parent.
  const auto inside = [&form](const QWidget* w) {
    for (const QWidget* p = w; p != &form; p = p->parentWidget())
      if (!p->parentWidget()->rect().contains(p->geometry())) return false;
    return true;
  };
  for (const QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
    if (!b->isVisible()) continue;
    EXPECT_TRUE(inside(b)) << b->text().toStdString();
    EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
    if (!qobject_cast<QStatusBar*>(b->parentWidget())) {
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
  }
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    EXPECT_TRUE(inside(label)) << label->text().toStdString();
    // The & is not drawn, so it is taken out before measuring.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text().remove('&'))) << label->text().toStdString();
    // A field starts past its label.
    if (const QWidget* field = label->buddy(); field && field->parentWidget() == label->parentWidget()) {
      // Both x values count from the same parent, which the condition makes sure of.
      EXPECT_LT(label->x() + label->width(), field->x()) << label->text().toStdString();
    }
  }
  form.hide();
  ProgramConfig().Assign(saved);
}

// What one session leaves in the store comes back at the next start.
TEST(ComposerSettings, SessionRoundTrip) {
  TTempStore temp;
  TScriptedDialogs dialogs;
  TPMConfig saved;
  saved.Assign(ProgramConfig());
  QRect placed;
  {
    // The first session ends with this block: its window is destroyed before the store is read and
    // a second one opened.
    TComposerWindow form;
    form.show();
    TAnswer font;
    font.EditFont = [](TFont& f) { f.Size = 17; };
    dialogs.Push(font);
    ChooseFontInSetupThenOk();
    Controls(form).SetupButton->click();
    EXPECT_EQ(Controls(form).BodyMemo->font().pointSize(), 17);
    EXPECT_EQ(AppIni().ReadString("Last", "MsgFont.Font.Size", ""), "17");

    TComposerSenders* senders = &form.Senders();
    ASSERT_NE(senders, nullptr);
    Controls(form).FromCombo->SetText("first@host");
    Controls(form).OrgEdit->SetText("First Org");
    RememberSender(*senders, senders->SenderProfiles);
    Controls(form).FromCombo->SetText("second@host");
    Controls(form).OrgEdit->SetText("");
    Controls(form).SigMemo->SetText("line 1\r\nline 2\r\nline 3");
    RememberSender(*senders, senders->SenderProfiles);
    // Moves the window off its opening place, so that a second window merely opening in the usual
    // spot does not pass for a restored one.
    form.move(form.pos() + QPoint(-7, 5));
    QCoreApplication::processEvents();
    placed = form.frameGeometry();
    form.hide();
  }
  EXPECT_EQ(AppIni().ReadString("From", "0", ""), "second@host");
  EXPECT_EQ(AppIni().ReadString("Org", "0", ""), "O:first@host=First Org");
  EXPECT_EQ(AppIni().ReadInteger("Last", "Form1.Left", -1), placed.x());

  // Puts the earlier configuration back in memory, so the size found below has to come from the
  // store.
  ProgramConfig().Assign(saved);
  TComposerWindow form;
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ProgramConfig().MsgFont.Size, 17);
  EXPECT_EQ(Controls(form).BodyMemo->font().pointSize(), 17);
  EXPECT_EQ(form.frameGeometry(), placed);
  ASSERT_EQ(Controls(form).FromCombo->count(), 2);
  EXPECT_EQ(Controls(form).FromCombo->itemText(0), "second@host");
  EXPECT_EQ(Controls(form).FromCombo->Text(), "Select or type in your E-mail");  // the field keeps its text
  // setCurrentIndex does not emit activated, which QComboBox keeps for the user's own choice, so
  // the test emits it to have the profile restored.
  Controls(form).FromCombo->setCurrentIndex(1);
  emit Controls(form).FromCombo->activated(1);
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "First Org");
  Controls(form).FromCombo->setCurrentIndex(0);
  emit Controls(form).FromCombo->activated(0);
  // The second sender was remembered with an empty organization, which has to clear the "First
  // Org" just shown.
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "");
  EXPECT_EQ(Controls(form).SigMemo->Text(), "line 1\r\nline 2\r\nline 3");
  form.hide();
  ProgramConfig().Assign(saved);
}
