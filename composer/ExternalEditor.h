#pragma once
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "support/core/Texts.h"

// Edits a text in the user's own editor: the text goes to a file of its own
// in a private folder, the editor runs on it without a shell (the file is one
// argument of its own), and once it exits the file is read back. Nothing
// waits for it: the outcome comes as a signal.
class TExternalEditor : public QObject {
  Q_OBJECT
public:
  explicit TExternalEditor(QObject* parent = nullptr);
  ~TExternalEditor() override;

  static constexpr const char* kNoEditor =
      TEXT_NOOP("ExternalEditor", "No text editor was found; set VISUAL or EDITOR to the command of one");

  // The editor's command for file: $VISUAL, else $EDITOR, split into words
  // as a shell would without expanding anything, the file after them; else
  // the desktop's editor for plain text. Empty when there is none.
  static QStringList EditorCommand(const QString& file);
  // Words as a POSIX shell splits them (blanks, quotes, backslashes), with
  // no expansion at all; empty for an unclosed quote.
  static QStringList ShellWords(const QString& command);
  // A desktop entry's Exec line for one file: field codes for a file or URL
  // become the file, the others go; the file last when it names none.
  static QStringList DesktopCommand(const QString& exec, const QString& file);

  bool Running() const { return FProcess != nullptr; }
  // Starts the editor on text (LF line ends); false, with Failed, when it
  // cannot, or when one is running already.
  bool Start(const std::string& text);

signals:
  // The editor exited normally and the file was read: its text, LF line ends.
  void Edited(const std::string& text);
  // The editor could not start, failed, or its file could not be read.
  void Failed(const std::string& why);

private:
  void ProcessFinished(int exitCode, QProcess::ExitStatus status);
  void ProcessError(QProcess::ProcessError error);
  void Finish();

  std::unique_ptr<QTemporaryDir> FFolder;
  QProcess* FProcess = nullptr;
  QString FFile;
  QString FProgram;
  bool FEndsWithLineBreak = false;
};
