#include "support/LinkLabel.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

#include "support/Font.h"
#include "support/QtText.h"
#include "support/HandCursor.h"

namespace {

TShellOpener& Opener() {
  static TShellOpener opener;
  return opener;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// How long the opener may hold the window before its program counts as started.
constexpr int kOpenerWaitMs = 1500;

// xdg-open answers whether a program took the address; Qt's own answer says
// only that xdg-open started. An opener still running after the wait has
// handed the address to a program that stays in its foreground.
bool XdgOpen(const QString& opener, const QUrl& url) {
  auto* process = new QProcess;
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(opener, {url.toString(QUrl::FullyEncoded)});
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  if (process->waitForFinished(kOpenerWaitMs)) {
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return opened;
  }
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  return true;
}
#endif

bool DesktopOpen(const std::string& target) {
  const QUrl url = QUrl::fromUserInput(ToQ(target));
  if (!url.isValid()) return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!opener.isEmpty()) return XdgOpen(opener, url);
#endif
  return QDesktopServices::openUrl(url);
}

}  // namespace

void SetShellOpener(TShellOpener opener) { Opener() = std::move(opener); }

bool ShellOpen(const std::string& target) {
  const TBusyScope busy;
  return Opener() ? Opener()(target) : DesktopOpen(target);
}

TURLLabel::TURLLabel(QWidget* parent) : QLabel(parent) {
  QFont f = font();
  f.setBold(false);
  f.setItalic(false);
  f.setStrikeOut(false);
  f.setUnderline(true);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ToQColor(clBlue));
  setPalette(p);
  SetCursor(URLHandCursor());
}

void TURLLabel::SetCursor(TCursor number) {
  FCursor = number;
  SetWidgetCursor(this, number);
}

void TURLLabel::Click() {
  if (OnClick) OnClick(this);
  if (URL.empty()) return;
  if (ShellOpen(URL)) return;
  if (!OnOpenFailed) throw EURLError();
  OnOpenFailed(this);
}

void TURLLabel::CopyURL() { QGuiApplication::clipboard()->setText(ToQ(URL)); }

void TURLLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  QLabel::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) FDoubleClicked = true;
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The first release of a double click opened the link already.
  if (std::exchange(FDoubleClicked, false)) return;
  if (rect().contains(event->position().toPoint())) Click();
}
