#include "composer/MessageFiles.h"

#include <filesystem>

#include "support/core/Exceptions.h"

namespace {

// The next use of a dialog starts in the folder visited last.
void RememberFolder(TFileDialogOptions& dialog, const std::string& fileName) {
  const std::string folder = std::filesystem::path(fileName).parent_path().string();
  if (!folder.empty()) dialog.InitialDir = folder;
}

}  // namespace

TMessageFiles::TMessageFiles(TMessageWindow& window) : FWindow(window) {
  for (TFileDialogOptions* d : {&SaveDialog, &OpenDialog}) {
    d->Filter = MessageFileFilter;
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
  RememberFolder(SaveDialog, name);
  try {
    WriteMessageFile(name, FWindow.MessageTexts(), SaveDialog.FilterIndex == 1);
  } catch (const Exception& e) {
    ShowErrorBox("Error saving message: " + e.Message());
    return false;
  }
  FWindow.SetModified(false);
  return true;
}

void TMessageFiles::LoadMessage() {
  std::string name;
  if (!Dialogs().OpenFile(OpenDialog, name)) return;
  RememberFolder(OpenDialog, name);
  if (!FormCloseQuery()) return;
  TMessageTexts texts = FWindow.MessageTexts();
  bool withHeaders = false;
  try {
    withHeaders = ReadMessageFile(name, texts);
  } catch (const Exception& e) {
    ShowErrorBox("Error loading message: " + e.Message());
    return;
  }
  FWindow.SetMessageTexts(texts, withHeaders);
  FWindow.SetModified(false);
  FWindow.UpdateCommandState();
}

bool TMessageFiles::FormCloseQuery() {
  if (!FWindow.Modified()) return true;
  switch (AskConfirmation("Message has been modified. Save?", TMsgButtons::YesNoCancel)) {
    case TModalResult::Yes: return SaveMessage();
    case TModalResult::No: return true;
    default: return false;
  }
}
