// The composer window's showing and hiding, its fonts and the Setup button.
#include "composer/ComposerWindow.h"

#include <QApplication>
#include <QCoreApplication>

#include <exception>

#include "transport/PostingWorker.h"
#include "settings/FontSettings.h"
#include "settings/WindowPlacement.h"
#include "transport/ServiceConnection.h"
#include "support/LogFile.h"
#include "support/core/Exceptions.h"
#include "settings/ProgramConfig.h"
#include "support/QtText.h"
#include "support/LayoutShortcuts.h"
#include "composer/BodyCommands.h"
#include "composer/ComposerSenders.h"
#include "composer/ComposerSpelling.h"
#include "composer/OutboxFlow.h"
#include "transport/ProgressDialog.h"
#include "composer/SentMessages.h"
#include "settings/DataFolder.h"
#include "support/core/AtomicFile.h"
#include "composer/ProgramArguments.h"
#include "settings/SetupDialog.h"
#include "support/WindowUtils.h"
#include "support/X11Frame.h"
#include "support/core/Texts.h"

std::vector<std::string> ProgramParams() { return MessageFileArguments(QCoreApplication::arguments()); }

TNewsTarget ProgramNewsTarget() { return NewsTargetArgument(QCoreApplication::arguments()); }

void TComposerWindow::BodyCaretBelow() {
  BodyMemo->setFocus();
  BodyMemo->moveCursor(QTextCursor::End);
}

void TComposerWindow::CreateParts() {
  const TInfoLinks links = CreateInfoLinks(InformationPage);
  WebSiteLink = links.WebSiteLink;
  SupportLink = links.SupportLink;
  URLMenu = links.URLMenu;
  // Alt shortcuts and the link menu's keys by physical key under any layout.
  LayoutShortcuts = new TLayoutShortcuts(this);
  Spelling = new TComposerSpelling(BodyMemo, SubjEdit, tr(kBodyPlaceholder), tr(kSubjectPlaceholder), this);
  BodyCommands = new TBodyCommands(BodyMemo, [this](const std::string& note) { ShowStatusNote(note); }, this);
  Spelling->SetBodyCommands({BodyCommands->RewrapAction(), BodyCommands->EditAction()});
  // One request at a time: the outbox waits while a flow or a question is up.
  FOutbox = new TOutboxFlow([this] { return FPosting || ProgressDialog() || QApplication::activeModalWidget(); }, this);
  connect(FOutbox, &TOutboxFlow::WaitingChanged, this, &TComposerWindow::ShowWaiting);
}

void TComposerWindow::ShowWaiting(int waiting) {
  OutboxLabel->setText(waiting > 0 ? tr("Outbox: %1").arg(waiting) : QString());
  OutboxLabel->setToolTip(tr("Messages in the outbox, sent when Corvalen can be reached"));
  OutboxLabel->setVisible(waiting > 0);
}


namespace {

// What a save, a recovery copy, a sent copy or the cookie jar left half-written
// when its composer was killed: up to a whole message each.
void RemoveLeftPartialWrites() {
  for (const std::string& folder : {TRecoveryCopy::Folder(), SentFolder(), ProgramDataFolder(), MessageStartFolder()})
    RemoveLeftPartials(folder);
}

}  // namespace

void TComposerWindow::FormShow() {
  // Answered by the window manager while the settings are read.
  RequestWindowManagerFrame(this);
  ProgramConfig().Load();
  UseDesktopFonts(ProgramConfig());
  InetUserAgent = "Pellomar 1.0";
  FMessageFiles.SetInitialDir(MessageStartFolder());
  RemoveLeftPartialWrites();
  ResetPlaceholders();
  OpenCommandLineFile();
  SetModified(false);
  // The layout's place and size are the frame's, which is known only now that
  // the window has a handle; centred, it is the place used when none was saved.
  SetOuterBounds(this, QRect(kLayoutLeft, kLayoutTop, kLayoutWidth, kLayoutHeight));
  CenterOnScreen(this);
  RestoreFormPlacement(this);
  FormResize();
  ApplyFonts();
  UpdateCommandState();
  LoadSenderProfiles(FSenders, FSenders.SenderProfiles);
  EnterFrom();
  // Handled once the window is on screen.
  PostUserMessage();
}

// The window opens in From with its text selected, so typing replaces the
// placeholder; Qt's combo selects only when tabbed into.
void TComposerWindow::EnterFrom() {
  FromCombo->setFocus();
  FromCombo->lineEdit()->selectAll();
}

void TComposerWindow::OpenCommandLineFile() {
  if (Params.empty()) return;
  const std::string& name = Params.front();
  TMessageTexts texts = MessageTexts();
  try {
    const bool withHeaders = ReadMessageFile(name, texts);
    SetMessageTexts(texts, withHeaders);
  } catch (const EFileRefused& e) {
    // Refused unread: a FIFO, a device, or a file too large to hold.
    ShowErrorBox(TrText("MessageFiles", "Error loading message: ") + e.Message());
    ResetPlaceholders();
  } catch (const std::exception&) {
    ShowErrorBox(FormatText(TrText("ComposerLifecycle", "Error loading \"%1\""), {name}));
    ResetPlaceholders();
  }
}

void TComposerWindow::FormHide() {
  SaveSenderProfiles(FSenders, FSenders.SenderProfiles);
  SaveFormPlacement(this);
  // No worker may outlive the handles it uses.
  ReleaseWorker();
  InetClose();
}


void TComposerWindow::SetupButtonClick() {
  if (!ExecuteSetup()) return;
  ApplyFonts();
  ProgramConfig().Save();
}

void TComposerWindow::ApplyFonts() {
  const TPMConfig& config = ProgramConfig();
  // The fields, buttons, pages and status bar follow the window's font.
  ApplyFont(this, config.EntryFont);
  ApplyFont(BodyMemo, config.MsgFont);
  ApplyFont(SigMemo, config.MsgFont);
  for (QLabel* label : findChildren<QLabel*>()) {
    // Status panels are labels of the status bar, not of the window.
    if (label->parent() == StatusBar || Tag(label) == -1) continue;
    ApplyFont(label, config.TitleFont);
  }
  ScaleLayout();
  UpdateMinimumSize();
}
