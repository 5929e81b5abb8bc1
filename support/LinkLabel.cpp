#include "support/LinkLabel.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QUrl>

#include "support/Font.h"
#include "support/QtText.h"
#include "support/HandCursor.h"

namespace {

TShellOpener& Opener() {
  static TShellOpener opener;
  return opener;
}

bool DesktopOpen(const std::string& target) {
  const QUrl url = QUrl::fromUserInput(ToQ(target));
  return url.isValid() && QDesktopServices::openUrl(url);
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

void TURLLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}
