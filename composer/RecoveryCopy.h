#pragma once
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

#include "composer/MessageFiles.h"
#include "composer/RecoveryWriter.h"

// Keeps a copy of the message while it is modified, so that a crash, a kill or
// a power cut loses at most the last moments of typing, and offers a copy left
// by a composer that did not close normally when the next one starts.
class TRecoveryCopy : public QObject {
  Q_OBJECT
public:
  // The copy follows the last change by this long, never the keystroke itself.
  static constexpr int kDelayMs = 2000;
  // A composer's question when it finds a copy whose owner is gone.
  static constexpr const char* kRestoreQuestion =
      QT_TRANSLATE_NOOP("TRecoveryCopy", "Pellomar did not close normally. Restore the message you were writing?");
  // The copy that a No keeps aside, for Load to bring back.
  static constexpr const char* kPreviousName = "recovery.previous.PMR";
  // Status bar notes, short enough for its last panel.
  static constexpr const char* kCannotWriteNote = QT_TRANSLATE_NOOP("TRecoveryCopy", "Cannot write the recovery copy!");
  static constexpr const char* kUnreadableNote = QT_TRANSLATE_NOOP("TRecoveryCopy", "Unreadable recovery copy set aside");

  // `note` shows one line in the window's status bar.
  TRecoveryCopy(TMessageWindow& window, std::function<void(const std::string&)> note);
  // A copy in the folder this instance was made with ($XDG_STATE_HOME/Pellomar).
  static std::string Folder();

  // A text changed: the copy follows after the delay.
  void Changed();
  // Writes the copy now if the message changed since the last one (before a
  // preview or a send).
  void WriteNow();
  // The user let the message go (saved, sent, or thrown away): no copy.
  void Discard();
  // At start: asks once about the newest copy whose composer is gone. Yes
  // loads it as modified and keeps it as this composer's copy; No keeps it
  // aside as kPreviousName. Unreadable copies are moved aside, never offered.
  void OfferLeftCopy();

  // Waits until the copy on disk is what was asked for.
  void Flush() { FWriter.Flush(); }
  // This composer's copy; empty while there is none.
  std::string Path() const { return FWriter.Path(); }

private:
  void Reported(bool written);

  TMessageWindow& FWindow;
  const std::function<void(const std::string&)> FNote;
  const std::string FFolder;
  QTimer FTimer;
  bool FChanged = false;
  bool FWarned = false;
  // Last: its thread stops before the rest goes.
  TRecoveryWriter FWriter;
};
