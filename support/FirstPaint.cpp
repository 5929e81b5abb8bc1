#include "support/FirstPaint.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

namespace {

// A field's text beyond what a window shows is not drawn at first.
constexpr int kMaxFieldCharacters = 1000;

QString Caption(QString text) { return text.remove(QLatin1Char('&')); }

// The first lines of a field, without copying a body of megabytes whole.
QString LeadingText(const QPlainTextEdit* edit) {
  QString text;
  for (QTextBlock b = edit->document()->firstBlock(); b.isValid() && text.size() < kMaxFieldCharacters; b = b.next())
    text += b.text() + QLatin1Char('\n');
  return text.left(kMaxFieldCharacters);
}

QStringList ShownTexts(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w)) return {l->text()};
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return {Caption(b->text())};
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return {e->displayText()};
  if (const auto* m = qobject_cast<const QPlainTextEdit*>(w)) return {LeadingText(m)};
  QStringList texts;
  if (const auto* t = qobject_cast<const QTabBar*>(w))
    for (int i = 0; i < t->count(); ++i) texts << Caption(t->tabText(i));
  return texts;
}

}  // namespace

void PrepareFirstPaint(const QWidget* window) {
  // In the backing store's format on a 24-bit display and the window's scale: glyphs are
  // cached per format and scale.
  const qreal scale = window->devicePixelRatio();
  QImage scratch(QSize(64, 32) * scale, QImage::Format_RGB32);
  scratch.setDevicePixelRatio(scale);
  QPainter painter(&scratch);
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    const QStringList texts = ShownTexts(w);
    if (texts.isEmpty()) continue;
    painter.setFont(w->font());
    for (const QString& text : texts)
      if (!text.isEmpty()) painter.drawText(QPointF(0, 24), text);
  }
}
