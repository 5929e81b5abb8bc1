#include "support/DialogSeam.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include <fstream>
#include <iterator>

#include "support/Application.h"
#include "support/QtText.h"
#include "support/core/Texts.h"

namespace {

QString ProgramTitle() {
  return Application() ? ToQ(Application()->Title()) : QApplication::applicationDisplayName();
}

TWebResultFunc& WebResultImpl() {
  static TWebResultFunc impl;
  return impl;
}

std::function<void()>& WebResultPrepare() {
  static std::function<void()> prepare;
  return prepare;
}

// "Caption|*.EXT|Caption|*.EXT" as Qt's "Caption (*.EXT);;Caption (*.EXT)" list.
QStringList QtFilters(const std::string& filter) {
  const QStringList parts = ToQ(filter).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    QString pattern = parts[i + 1];
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    // The caption usually names its pattern already; Qt reads the pattern from the parentheses.
    if (!caption.contains(QLatin1Char('('))) caption += QStringLiteral(" (") + pattern + QLatin1Char(')');
    out << caption;
  }
  return out;
}

// Qt's own file dialog takes a name in a folder that does not exist; this one
// says so and stays open, as the options ask.
class TFileDialog final : public QFileDialog {
public:
  TFileDialog(QWidget* parent, bool pathMustExist) : QFileDialog(parent), FPathMustExist(pathMustExist) {}

  // The folder of the chosen name when it is missing, else empty.
  QString MissingFolder() const {
    if (!FPathMustExist) return {};
    for (const QString& file : selectedFiles()) {
      const QFileInfo info(file);
      if (!info.isDir() && !info.absoluteDir().exists()) return info.absolutePath();
    }
    return {};
  }
  void ShowMissingFolder(const QString& folder) {
    QMessageBox::warning(this, windowTitle(),
                         folder + ToQ(TrText("DialogSeam", "\nPath does not exist.\nCheck the path and try again.")));
  }

  void accept() override {
    const QString missing = MissingFolder();
    if (!missing.isEmpty()) {
      ShowMissingFolder(missing);
      return;
    }
    QFileDialog::accept();
  }

private:
  bool FPathMustExist;
};

class TQtDialogs final : public TDialogSeam {
public:
  TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons) override {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(kind == TMsgKind::Error ? ToQ(TrText("DialogSeam", "Error"))
                       : kind == TMsgKind::Confirmation ? ToQ(TrText("DialogSeam", "Confirm"))
                                                        : ProgramTitle());
    box.setIcon(kind == TMsgKind::Error ? QMessageBox::Critical
                : kind == TMsgKind::Confirmation ? QMessageBox::Question
                                                 : QMessageBox::Information);
    box.setText(MessageBoxText(text));
    switch (buttons) {
      case TMsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
      case TMsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      case TMsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
      case QMessageBox::Ok: return TModalResult::Ok;
      case QMessageBox::Yes: return TModalResult::Yes;
      case QMessageBox::No: return TModalResult::No;
      case QMessageBox::Cancel: return TModalResult::Cancel;
      default: return buttons == TMsgButtons::Ok ? TModalResult::Ok : TModalResult::Cancel;
    }
  }

  bool OpenFile(TFileDialogOptions& options, std::string& fileName) override {
    return RunFileDialog(options, fileName, QFileDialog::AcceptOpen);
  }
  bool SaveFile(TFileDialogOptions& options, std::string& fileName) override {
    return RunFileDialog(options, fileName, QFileDialog::AcceptSave);
  }

  bool ChooseFont(TFont& font) override {
    bool ok = false;
    const QFont start = ChooserStartFont(font);
    const QFont chosen = QFontDialog::getFont(&ok, start, QApplication::activeWindow());
    if (ok) font = ChosenFont(font, start, chosen);
    return ok;
  }

  bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                     const std::string& cancelHint, const std::string& title) override {
    if (!WebResultImpl()) return false;
    return WebResultImpl()(address, browsable, okHint, cancelHint, title);
  }

  void PrepareWebResult() override {
    if (WebResultPrepare()) WebResultPrepare()();
  }

private:
  static bool RunFileDialog(TFileDialogOptions& options, std::string& fileName, QFileDialog::AcceptMode mode) {
    TFileDialog dlg(QApplication::activeWindow(), options.PathMustExist || options.FileMustExist);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!options.OverwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.setOption(QFileDialog::ReadOnly, false);
    const QStringList filters = QtFilters(options.Filter);
    dlg.setNameFilters(filters);
    if (options.FilterIndex >= 1 && options.FilterIndex <= filters.size())
      dlg.selectNameFilter(filters[options.FilterIndex - 1]);
    dlg.setDefaultSuffix(ToQ(options.DefaultExt));
    if (!options.InitialDir.empty()) dlg.setDirectory(ToQ(options.InitialDir));
    QList<QUrl> places = dlg.sidebarUrls();
    for (const std::string& place : options.Places) places << QUrl::fromLocalFile(ToQ(place));
    dlg.setSidebarUrls(places);
    if (!fileName.empty()) dlg.selectFile(ToQ(fileName));
    for (;;) {
      if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
      // A desktop's own dialog does not come through accept(): asked again.
      const QString missing = dlg.MissingFolder();
      if (missing.isEmpty()) break;
      dlg.ShowMissingFolder(missing);
    }
    fileName = FromQ(dlg.selectedFiles().first());
    const int index = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    if (index >= 0) options.FilterIndex = index + 1;
    return true;
  }
};

TQtDialogs& RealDialogs() {
  static TQtDialogs real;
  return real;
}

TDialogSeam*& Installed() {
  static TDialogSeam* seam = nullptr;
  return seam;
}

}  // namespace

TDialogSeam& Dialogs() { return Installed() ? *Installed() : RealDialogs(); }
void SetDialogs(TDialogSeam* seam) { Installed() = seam; }
TDialogSeam* InstalledDialogs() { return Installed(); }
TDialogSeam& QtDialogs() { return RealDialogs(); }
void SetWebResultImpl(TWebResultFunc impl, std::function<void()> prepare) {
  WebResultImpl() = std::move(impl);
  WebResultPrepare() = std::move(prepare);
}

void ShowErrorBox(const std::string& text) { Dialogs().MessageBox(text, TMsgKind::Error, TMsgButtons::Ok); }

TModalResult AskConfirmation(const std::string& text, TMsgButtons buttons) {
  return Dialogs().MessageBox(text, TMsgKind::Confirmation, buttons);
}
