#pragma once
#include <QCoreApplication>

#include <cstddef>
#include <string>
#include <vector>

#include "composer/MessageFiles.h"
#include "composer/PostRequest.h"

// What the composer's flows (posting, the checks before a send, the account
// check, the life cycle) need of its window, beside what the message files
// need: the texts a request carries, the newsgroups, a line in the status bar.
class TComposerView : public TMessageWindow {
public:
  // The placeholders that the window puts into its fields, as written in the
  // source; the fields hold them in the user's language (Shown).
  static constexpr const char* kFromPlaceholder = QT_TRANSLATE_NOOP("TComposerWindow", "Select or type in your E-mail");
  static constexpr const char* kGroupsPlaceholder =
      QT_TRANSLATE_NOOP("TComposerWindow", "Type in any number of desired newsgroups delimited with comma");
  static constexpr const char* kSubjectPlaceholder = QT_TRANSLATE_NOOP("TComposerWindow", "Type in a subject of your message");
  static constexpr const char* kBodyPlaceholder = QT_TRANSLATE_NOOP("TComposerWindow", "Replace with your text");
  static std::string Shown(const char* placeholder);

  // The texts a request carries; the signature only while "Add signature" is ticked.
  virtual TPostFields PostFields() const = 0;
  // The Groups field as typed.
  virtual std::string GroupsText() const = 0;
  // Its newsgroups, parsed on first use after a change.
  virtual TGroupList& Groups() = 0;
  // The body's length in characters, line breaks not counted, told without reading it.
  virtual std::size_t BodyCharacters() const = 0;
  // The subject's words that the speller does not know, once its dictionary is read.
  virtual std::vector<std::string> SubjectMisspellings() = 0;
  // A line in the status bar's last panel, until the next hint replaces it.
  virtual void ShowStatusNote(const std::string& text) = 0;
  // Whether the message may be replaced: offers to save a modified one.
  virtual bool MayReplaceMessage() = 0;
  // The window ends, through its close query.
  virtual void CloseWindow() = 0;

  // The life cycle's steps that only the window can take.
  // Every field its placeholder, the organization empty.
  virtual void ResetPlaceholders() = 0;
  // The stored place and size, else centred on the screen; the fonts of the settings.
  virtual void PlaceOnScreen() = 0;
  virtual void SavePlacement() = 0;
  virtual void ApplyFonts() = 0;
  // From takes the focus with its text selected, so typing replaces the placeholder.
  virtual void EnterFrom() = 0;
  // The body takes the focus with the caret at its end.
  virtual void BodyCaretBelow() = 0;
  virtual bool IsOnScreen() const = 0;
  // The external editor has the body: closing loses what it holds.
  virtual bool EditorRunning() const = 0;
};
