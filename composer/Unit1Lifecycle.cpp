// The composer window's showing and hiding, its fonts and the Setup button.
#include "Unit1.h"

#include <QCoreApplication>

#include <exception>
#include <filesystem>

#include "CorvThread.h"
#include "FontPersist.h"
#include "Inet.h"
#include "LogUtils.h"
#include "PMConfig.h"
#include "QtText.h"
#include "TvAlt.h"
#include "Unit1Senders.h"
#include "Unit6.h"
#include "WinUtils.h"

namespace {

std::string ProgramFolder() { return std::filesystem::path(ProgramFileName()).parent_path().string(); }

}  // namespace

std::vector<std::string> ProgramParams() {
  std::vector<std::string> params;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) params.push_back(FromQ(args[i]));
  return params;
}

void TForm1::CreateParts() {
  new TForm1Senders(this);
  const TInfoLinks links = CreateInfoLinks(TabSheet4);
  URLLabel1 = links.URLLabel1;
  URLLabel2 = links.URLLabel2;
  URLMenu = links.URLMenu;
  // Alt shortcuts and the link menu's keys by physical key under any layout.
  TvAlt1 = new TTvAlt(this);
}

void TForm1::DestroyParts() { delete Senders(this); }

void TForm1::FormShow() {
  ProgramConfig().Load();
  InetUserAgent = "Pellomar 1.0";
  FMessageFiles.SetInitialDir(ProgramFolder());
  ResetPlaceholders();
  OpenCommandLineFile();
  SetModified(false);
  // The place used when no placement was saved.
  CenterOnScreen(this);
  RestoreFormPlacement(this);
  FormResize();
  ApplyFonts();
  UpdateCommandState();
  if (TForm1Senders* senders = Senders(this)) LoadSenderProfiles(*senders, senders->SenderProfiles);
  // Handled once the window is on screen.
  PostUserMessage();
}

void TForm1::OpenCommandLineFile() {
  if (Params.empty()) return;
  const std::string& name = Params.front();
  TMessageTexts texts = MessageTexts();
  try {
    const bool withHeaders = ReadMessageFile(name, texts);
    SetMessageTexts(texts, withHeaders);
  } catch (const std::exception&) {
    ShowErrorBox("Error loading \"" + name + "\"");
    ResetPlaceholders();
  }
}

void TForm1::FormHide() {
  if (TForm1Senders* senders = Senders(this)) SaveSenderProfiles(*senders, senders->SenderProfiles);
  SaveFormPlacement(this);
  // No worker may outlive the handles it uses.
  ReleaseWorker();
  InetClose();
}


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
