#include "support/Font.h"

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QWidget>

#include "support/QtText.h"

QFont ToQFont(const TFont& font) {
  QFont q(ToQ(font.Name));
  q.setPointSize(font.Size > 0 ? font.Size : 1);
  q.setBold((font.Style & fsBold) != 0);
  q.setItalic((font.Style & fsItalic) != 0);
  q.setUnderline((font.Style & fsUnderline) != 0);
  q.setStrikeOut((font.Style & fsStrikeOut) != 0);
  return q;
}

TFont FromQFont(const QFont& qfont, const TFont& base) {
  TFont f = base;
  f.SetName(FromQ(qfont.family()));
  if (qfont.pointSize() > 0) f.Size = qfont.pointSize();
  f.Style = (qfont.bold() ? fsBold : 0) | (qfont.italic() ? fsItalic : 0) |
            (qfont.underline() ? fsUnderline : 0) | (qfont.strikeOut() ? fsStrikeOut : 0);
  return f;
}

QFont ChooserStartFont(const TFont& font) {
  QFont q = ToQFont(font);
  q.setFamily(QFontInfo(q).family());
  return q;
}

TFont ChosenFont(const TFont& stored, const QFont& start, const QFont& chosen) {
  const TFont picked = FromQFont(chosen, stored);
  return picked == FromQFont(start, stored) ? stored : picked;
}

QColor ToQColor(TColor color) {
  const auto u = static_cast<std::uint32_t>(color);
  if (u & 0x80000000u) {
    const QPalette pal = QApplication::palette();
    switch (u & 0xFF) {
      case 5: return pal.color(QPalette::Base);
      case 8: return pal.color(QPalette::Text);
      case 15: return pal.color(QPalette::Button);
      case 18: return pal.color(QPalette::ButtonText);
      default: return pal.color(QPalette::WindowText);
    }
  }
  return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF));
}

void ApplyFont(QWidget* widget, const TFont& font) {
  widget->setFont(ToQFont(font));
  QPalette pal = widget->palette();
  const QColor c = ToQColor(font.Color);
  // Disabled controls keep the style's greyed text.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::WindowText, c);
    pal.setColor(group, QPalette::Text, c);
    pal.setColor(group, QPalette::ButtonText, c);
  }
  widget->setPalette(pal);
}
