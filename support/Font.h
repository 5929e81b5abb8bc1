#pragma once
#include <QColor>
#include <QFont>

#include "support/core/FontValue.h"

QFont ToQFont(const TFont& font);
// Face, size and style from a Qt font; colour and character set from `base`.
TFont FromQFont(const QFont& qfont, const TFont& base);
QColor ToQColor(TColor color);

class QWidget;
// Gives a widget the face, size, style and colour of a font value.
void ApplyFont(QWidget* widget, const TFont& font);
