#include <gtest/gtest.h>

#include <QApplication>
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

// What one session leaves in the store comes back at the next start.
TEST(ComposerSettings, SessionRoundTrip) {
  TTempStore temp;
  TScriptedDialogs dialogs;
  TPMConfig saved;
  saved.Assign(ProgramConfig());
  QRect placed;
  {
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
    form.move(form.pos() + QPoint(-7, 5));
    QCoreApplication::processEvents();
    placed = form.frameGeometry();
    form.hide();
  }
  EXPECT_EQ(AppIni().ReadString("From", "0", ""), "second@host");
  EXPECT_EQ(AppIni().ReadString("Org", "0", ""), "O:first@host=First Org");
  EXPECT_EQ(AppIni().ReadInteger("Last", "Form1.Left", -1), placed.x());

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
  Controls(form).FromCombo->setCurrentIndex(1);
  emit Controls(form).FromCombo->activated(1);
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "First Org");
  Controls(form).FromCombo->setCurrentIndex(0);
  emit Controls(form).FromCombo->activated(0);
  EXPECT_EQ(Controls(form).OrgEdit->Text(), "");
  EXPECT_EQ(Controls(form).SigMemo->Text(), "line 1\r\nline 2\r\nline 3");
  form.hide();
  ProgramConfig().Assign(saved);
}
