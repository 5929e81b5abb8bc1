/*
 * Saves and loads the composer's message through two file dialogs that share one start folder. The
 * window stays the owner of the texts: SaveMessage reads them from it, and LoadMessage hands them
 * back once the file has been read. FormCloseQuery guards both closing and loading, and calls
 * SaveMessage when the user wants to keep the changes. The modified mark and the recovery copy are
 * cleared only where the message is stored or given up.
 */
#include "composer/MessageFiles.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>

#include "composer/SentMessages.h"
#include "settings/SettingsStore.h"
#include "support/QtString.h"
#include "support/core/Exceptions.h"
#include "support/core/Texts.h"

namespace {

constexpr const char* kFolderSection = "Config";
constexpr const char* kFolderName = "MessageFolder";

bool IsFolder(const std::string& path) {
  // With the error code, a path that cannot be examined counts as no folder instead of throwing.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string MessageStartFolder() {
  const std::string last = AppIni().ReadString(kFolderSection, kFolderName, std::string());
  // The remembered folder may have been deleted or unmounted since, so it is tested at each call.
  if (IsFolder(last)) return last;
  const std::string documents = FromQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  if (IsFolder(documents)) return documents;
  return FromQ(QDir::homePath());
}

// Both dialogs start next time, in this run and the next, in the folder of
// the file just saved or loaded.
void TMessageFiles::RememberFolder(const std::string& fileName) {
  const std::string folder = std::filesystem::path(fileName).parent_path().string();
  // A bare name such as "a.PMR" has no folder part; the folder remembered before then stays.
  if (folder.empty()) return;
  SetInitialDir(folder);
  AppIni().WriteString(kFolderSection, kFolderName, folder);
}

TMessageFiles::TMessageFiles(TMessageWindow& window) : FWindow(window) {
  for (TFileDialogOptions* d : {&SaveDialog, &OpenDialog}) {
    d->Filter = TrText("MessageFiles", MessageFileFilter);
    d->FilterIndex = 1;
    d->DefaultExt = "PMR";
    d->PathMustExist = true;
  }
  SaveDialog.OverwritePrompt = true;
  OpenDialog.FileMustExist = true;
}

void TMessageFiles::SetInitialDir(const std::string& dir) {
  SaveDialog.InitialDir = dir;
  OpenDialog.InitialDir = dir;
}

bool TMessageFiles::SaveMessage() {
  std::string name;
  if (!Dialogs().SaveFile(SaveDialog, name)) return false;
  RememberFolder(name);
  try {
    // The index counts from one, in the order of MessageFileFilter: 1 writes the headers too, 2
    // the plain text.
    WriteMessageFile(name, FWindow.MessageTexts(), SaveDialog.FilterIndex == 1);
  } catch (const Exception& e) {
    ShowErrorBox(TrText("MessageFiles", "Error saving message: ") + e.Message());
    return false;
  }
  // Reached only after a successful write. Clearing the mark earlier would let the window close
  // without a question after a failed save.
  FWindow.SetModified(false);
  FWindow.DiscardRecoveryCopy();
  return true;
}

void TMessageFiles::LoadMessage() {
  // A correction starts from what was sent.
  OpenDialog.Places = {SentFolder()};
  std::string name;
  if (!Dialogs().OpenFile(OpenDialog, name)) return;
  RememberFolder(name);
  // Asked once a file is chosen, so leaving the dialog raises no question. Cancel or a failed save
  // stops the load before any text is replaced.
  if (!FormCloseQuery()) return;
  // The file is read into a copy, so an exception halfway leaves the window's texts alone.
  TMessageTexts texts = FWindow.MessageTexts();
  bool withHeaders = false;
  try {
    withHeaders = ReadMessageFile(name, texts);
  } catch (const Exception& e) {
    ShowErrorBox(TrText("MessageFiles", "Error loading message: ") + e.Message());
    return;
  }
  FWindow.SetMessageTexts(texts, withHeaders);
  FWindow.SetModified(false);
  FWindow.UpdateCommandState();
}

bool TMessageFiles::FormCloseQuery() {
  if (!FWindow.Modified()) return true;
  switch (AskConfirmation(TrText("MessageFiles", "Message has been modified. Save?"), TMsgButtons::YesNoCancel)) {
    // A cancelled dialog or a failed write gives false, which keeps the window open.
    case TModalResult::Yes: return SaveMessage();
    case TModalResult::No: FWindow.DiscardRecoveryCopy(); return true;
    default: return false;
  }
}
