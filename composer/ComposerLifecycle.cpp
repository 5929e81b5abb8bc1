#include "composer/ComposerLifecycle.h"

#include <exception>
#include <utility>

#include "composer/AccountCheck.h"
#include "composer/BodyCommands.h"
#include "composer/ComposerSenders.h"
#include "composer/ComposerView.h"
#include "composer/FollowupFlow.h"
#include "composer/MessageFiles.h"
#include "composer/OutboxFlow.h"
#include "composer/RecoveryCopy.h"
#include "composer/SentMessages.h"
#include "settings/DataFolder.h"
#include "settings/FontSettings.h"
#include "settings/ProgramConfig.h"
#include "settings/SetupDialog.h"
#include "support/DialogSeam.h"
#include "support/core/AtomicFile.h"
#include "support/core/Exceptions.h"
#include "support/core/Texts.h"
#include "transport/PostingWorker.h"
#include "transport/ServiceConnection.h"

namespace {

// What a save, a recovery copy, a sent copy or the cookie jar left half-written
// when its composer was killed: up to a whole message each.
void RemoveLeftPartialWrites() {
  for (const std::string& folder : {TRecoveryCopy::Folder(), SentFolder(), ProgramDataFolder(), MessageStartFolder()})
    RemoveLeftPartials(folder);
}

}  // namespace

TComposerLifecycle::TComposerLifecycle(TComposerView& view, const TParts& parts, QObject* parent)
    : QObject(parent), FView(view), FParts(parts) {}

void TComposerLifecycle::Shown(const std::vector<std::string>& params) {
  ProgramConfig().Load();
  UseDesktopFonts(ProgramConfig());
  InetUserAgent = "Pellomar 1.0";
  FParts.Files.SetInitialDir(MessageStartFolder());
  FView.ResetPlaceholders();
  OpenCommandLineFile(params);
  FView.SetModified(false);
  // With the fonts of the settings.
  FView.PlaceOnScreen();
  FView.UpdateCommandState();
  FParts.Senders.Load();
  FView.EnterFrom();
}

void TComposerLifecycle::OpenCommandLineFile(const std::vector<std::string>& params) {
  if (params.empty()) return;
  const std::string& name = params.front();
  TMessageTexts texts = FView.MessageTexts();
  try {
    const bool withHeaders = ReadMessageFile(name, texts);
    FView.SetMessageTexts(texts, withHeaders);
  } catch (const EFileRefused& e) {
    // Refused unread: a FIFO, a device, or a file too large to hold.
    ShowErrorBox(TrText("MessageFiles", "Error loading message: ") + e.Message());
    FView.ResetPlaceholders();
  } catch (const std::exception&) {
    ShowErrorBox(FormatText(TrText("ComposerLifecycle", "Error loading \"%1\""), {name}));
    FView.ResetPlaceholders();
  }
}

void TComposerLifecycle::OnScreen(TNewsTarget& target) {
  // Swept before anything reads the folders, but after the window is mapped.
  RemoveLeftPartialWrites();
  // A message left by a crash comes first: the account check may end the program.
  FParts.Recovery.OfferLeftCopy();
  FParts.Account.Run();
  FParts.Outbox.Start();
  if (!FView.IsOnScreen()) return;
  // A followup needs the registration the check may just have made.
  const TNewsTarget opened = std::exchange(target, {});
  if (opened.Kind == TNewsTarget::TKind::Article && FParts.Followups.Open(opened)) {
    FView.BodyCaretBelow();
    return;
  }
  if (opened.Kind == TNewsTarget::TKind::Group) FParts.Followups.Open(opened);
  // The sign-up page is a window of its own and takes the selection with it.
  FView.EnterFrom();
}

void TComposerLifecycle::Hidden() {
  FParts.Senders.Save();
  FView.SavePlacement();
  // No worker may outlive the handles it uses.
  ReleaseWorker();
  InetClose();
}

bool TComposerLifecycle::MayClose() {
  // Closing ends the editor, and what it holds is lost.
  if (FView.EditorRunning() &&
      AskConfirmation(TrText("ComposerWindow", TBodyCommands::kCloseWhileEditing), TMsgButtons::YesNo) != TModalResult::Yes)
    return false;
  return FParts.Files.FormCloseQuery();
}

void TComposerLifecycle::Setup() {
  if (!ExecuteSetup()) return;
  FView.ApplyFonts();
  ProgramConfig().Save();
}
