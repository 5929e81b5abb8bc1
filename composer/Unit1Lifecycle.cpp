// The composer window's showing and hiding, its fonts and the Setup button.
#include "Unit1.h"

#include "PMConfig.h"

void TForm1::CreateParts() {}

void TForm1::DestroyParts() {}

void TForm1::FormShow() {
  ResetPlaceholders();
  SetModified(false);
  FormResize();
  ApplyFonts();
  UpdateCommandState();
  PostUserMessage();
}

void TForm1::FormHide() {}

void TForm1::WMUser() {}

void TForm1::Button1Click() {}

void TForm1::ApplyFonts() {
  const TPMConfig& config = ProgramConfig();
  // The fields, buttons, pages and status bar follow the window's font.
  ApplyFont(this, config.EntryFont);
  ApplyFont(Memo1, config.MsgFont);
  ApplyFont(SigMemo, config.MsgFont);
  for (QLabel* label : findChildren<QLabel*>()) {
    // Status panels are labels of the status bar, not of the window.
    if (label->parent() == StatusBar1 || Tag(label) == -1) continue;
    ApplyFont(label, config.TitleFont);
  }
}
