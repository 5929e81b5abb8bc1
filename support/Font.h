#pragma once
#include <QColor>
#include <QFont>

#include "support/core/FontValue.h"

QFont ToQFont(const TFont& font);
// Face, size and style from a Qt font; colour and character set from `base`.
TFont FromQFont(const QFont& qfont, const TFont& base);
// What the font chooser starts from: the stored font as this system draws it
// (a face that is not installed has a substitute, which the chooser lists).
QFont ChooserStartFont(const TFont& font);
// The chooser's answer for a stored font: left as it started, the stored font
// stays, name and all; else face, size and style of the choice.
TFont ChosenFont(const TFont& stored, const QFont& start, const QFont& chosen);
QColor ToQColor(TColor color);

class QWidget;
// Gives a widget the face, size, style and colour of a font value.
void ApplyFont(QWidget* widget, const TFont& font);
