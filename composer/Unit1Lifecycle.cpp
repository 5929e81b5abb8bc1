// The composer window's showing and hiding, its fonts and the Setup button.
#include "Unit1.h"

#include "FontPersist.h"
#include "PMConfig.h"
#include "Unit1Senders.h"
#include "Unit6.h"
#include "WinUtils.h"

void TForm1::CreateParts() { new TForm1Senders(this); }

void TForm1::DestroyParts() { delete Senders(this); }

void TForm1::FormShow() {
  ProgramConfig().Load();
  ResetPlaceholders();
  SetModified(false);
  FormResize();
  CenterOnScreen(this);
  RestoreFormPlacement(this);
  ApplyFonts();
  UpdateCommandState();
  if (TForm1Senders* senders = Senders(this)) LoadSenderProfiles(*senders, senders->SenderProfiles);
  PostUserMessage();
}

void TForm1::FormHide() {
  if (TForm1Senders* senders = Senders(this)) SaveSenderProfiles(*senders, senders->SenderProfiles);
  SaveFormPlacement(this);
}

void TForm1::WMUser() {}

void TForm1::Button1Click() {
  if (!ExecuteSetup()) return;
  ApplyFonts();
  ProgramConfig().Save();
}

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
