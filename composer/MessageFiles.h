#pragma once
#include <string>

#include "composer/RecoveryWriter.h"
#include "settings/MessageFile.h"
#include "support/DialogSeam.h"
#include "support/core/Texts.h"

// What the save, load and close flows need of the composer window.
class TMessageWindow {
public:
  virtual ~TMessageWindow() = default;
  virtual TMessageTexts MessageTexts() const = 0;
  // The same for the recovery copy, taken without a pass over a large body.
  virtual TMessageSnapshot MessageSnapshot() const { return {MessageTexts(), std::nullopt}; }
  // Puts loaded texts into the controls; the eight header texts only when
  // `withHeaders` (a plain file changes the body alone).
  virtual void SetMessageTexts(const TMessageTexts& texts, bool withHeaders) = 0;
  virtual bool Modified() const = 0;
  virtual void SetModified(bool value) = 0;
  virtual void UpdateCommandState() = 0;
  // The user let the message go (saved it, or chose not to): its recovery copy goes.
  virtual void DiscardRecoveryCopy() {}
};

inline constexpr const char* MessageFileFilter =
    TEXT_NOOP("MessageFiles", "Message with headers (*.PMR)|*.PMR|Plain message text (*.TXT)|*.TXT");

// Where the Save and Load dialogs start: the folder of the message file last
// saved or loaded (kept in the settings), else the documents folder, else
// home. Never the program's folder: a build tree is writable, yet no place
// for messages.
std::string MessageStartFolder();

// The window's two file dialogs and the save, load and close flows over them.
class TMessageFiles {
public:
  explicit TMessageFiles(TMessageWindow& window);

  TFileDialogOptions SaveDialog;
  TFileDialogOptions OpenDialog;

  // Both dialogs start in this folder (MessageStartFolder, when the window is shown).
  void SetInitialDir(const std::string& dir);

  // True when a file was written.
  bool SaveMessage();
  void LoadMessage();
  // Whether the window may close; offers to save a modified message.
  bool FormCloseQuery();

private:
  void RememberFolder(const std::string& fileName);

  TMessageWindow& FWindow;
};
