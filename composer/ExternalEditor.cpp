#include "composer/ExternalEditor.h"

#include <QFile>
#include <QDir>
#include <QStandardPaths>

#include "support/QtString.h"
#include "support/core/Texts.h"

namespace {

// The desktop's choice for text/plain, as xdg-mime reads the mimeapps lists.
QString DefaultTextEditorEntry() {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
  if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
  const QString name = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return {};
  return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
}

QString ExecOfEntry(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  bool inEntry = false;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
    else if (inEntry && line.startsWith(QLatin1String("Exec="))) return line.mid(5);
  }
  return {};
}

}  // namespace

TExternalEditor::TExternalEditor(QObject* parent) : QObject(parent) {}

TExternalEditor::~TExternalEditor() {
  if (FProcess) {
    FProcess->disconnect(this);
    FProcess->kill();
    FProcess->waitForFinished(2000);
    delete FProcess;
  }
}

QStringList TExternalEditor::ShellWords(const QString& command) {
  QStringList words;
  QString word;
  bool inWord = false;
  for (qsizetype i = 0; i < command.size(); ++i) {
    const QChar c = command[i];
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == QLatin1Char('\'')) {
      const qsizetype end = command.indexOf(QLatin1Char('\''), i + 1);
      if (end < 0) return {};
      word += command.mid(i + 1, end - i - 1);
      i = end;
    } else if (c == QLatin1Char('"')) {
      for (++i;; ++i) {
        if (i >= command.size()) return {};
        if (command[i] == QLatin1Char('"')) break;
        // Inside double quotes a backslash quotes only these.
        if (command[i] == QLatin1Char('\\') && i + 1 < command.size() &&
            QStringLiteral("\"\\$`").contains(command[i + 1]))
          ++i;
        word += command[i];
      }
    } else if (c == QLatin1Char('\\') && i + 1 < command.size()) {
      word += command[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words << word;
  return words;
}

QStringList TExternalEditor::EditorCommand(const QString& file) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const QString value = qEnvironmentVariable(name).trimmed();
    if (!value.isEmpty()) {
      QStringList words = ShellWords(value);
      return words.isEmpty() ? words : words << file;
    }
  }
  const QString entry = DefaultTextEditorEntry();
  const QString exec = entry.isEmpty() ? QString() : ExecOfEntry(entry);
  return exec.isEmpty() ? QStringList() : DesktopCommand(exec, file);
}

QStringList TExternalEditor::DesktopCommand(const QString& exec, const QString& file) {
  QStringList out;
  bool named = false;
  for (const QString& word : ShellWords(exec)) {
    static const QStringList fileCodes = {QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                                          QStringLiteral("%U")};
    if (fileCodes.contains(word)) {
      if (!named && !file.isEmpty()) out << file;
      named = true;
      continue;
    }
    if (word.size() == 2 && word[0] == QLatin1Char('%')) continue;  // %i, %c, %k and the like
    QString w = word;
    w.replace(QLatin1String("%%"), QLatin1String("%"));
    out << w;
  }
  if (!named && !file.isEmpty()) out << file;
  return out;
}

bool TExternalEditor::Start(const std::string& body) {
  if (FProcess) return false;
  // A text file's last line ends, as editors and tools expect.
  FEndsWithLineBreak = !body.empty() && body.back() == '\n';
  const std::string text = FEndsWithLineBreak || body.empty() ? body : body + "\n";
  FFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pellomar-edit-XXXXXX"));
  FFile = FFolder->isValid() ? FFolder->filePath(QStringLiteral("message.txt")) : QString();
  QFile f(FFile);
  if (FFile.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !f.flush()) {
    FFolder.reset();
    emit Failed(TrText("ExternalEditor", "The message could not be written to a file for the editor"));
    return false;
  }
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The file's name is one argument, whatever it holds: no shell reads it.
  const QStringList command = EditorCommand(FFile);
  if (command.size() < 2) {
    FFolder.reset();
    emit Failed(TrText("ExternalEditor", kNoEditor));
    return false;
  }
  FProgram = command.first();
  FProcess = new QProcess;
  // A terminal editor gets the terminal the program was started from.
  FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
  FProcess->setInputChannelMode(QProcess::ForwardedInputChannel);
  connect(FProcess, &QProcess::finished, this, &TExternalEditor::ProcessFinished);
  connect(FProcess, &QProcess::errorOccurred, this, &TExternalEditor::ProcessError);
  FProcess->start(FProgram, command.mid(1));
  return true;
}

void TExternalEditor::ProcessError(QProcess::ProcessError error) {
  if (error != QProcess::FailedToStart) return;  // the others end in finished
  Finish();
  emit Failed(FormatText(TrText("ExternalEditor", "The editor %1 could not be started; the message body is as it was"),
                         {FromQ(FProgram)}));
}

void TExternalEditor::ProcessFinished(int exitCode, QProcess::ExitStatus status) {
  const QString file = FFile;
  std::string text;
  bool read = false;
  if (status == QProcess::NormalExit && exitCode == 0) {
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = f.readAll();
      text.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      read = true;
    }
  }
  Finish();
  if (!read) {
    emit Failed(status == QProcess::NormalExit && exitCode == 0
                    ? TrText("ExternalEditor", "The editor's file could not be read back; the message body is as it was")
                    : TrText("ExternalEditor", "The editor ended with an error; the message body is as it was"));
    return;
  }
  std::erase(text, '\r');
  // Editors end the last line; the body did not.
  if (!FEndsWithLineBreak && !text.empty() && text.back() == '\n') text.pop_back();
  emit Edited(text);
}

void TExternalEditor::Finish() {
  if (FProcess) {
    FProcess->disconnect(this);
    FProcess->deleteLater();
    FProcess = nullptr;
  }
  FFolder.reset();
  FFile.clear();
}
