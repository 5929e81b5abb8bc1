#pragma once
#include <QString>

#include <string>
#include <string_view>

#include "support/QtString.h"

class QPlainTextEdit;

// The memo's text with LF breaks, every character as typed.
QString MemoPlainText(const QPlainTextEdit* memo);
std::string MemoText(const QPlainTextEdit* memo);
void SetMemoText(QPlainTextEdit* memo, std::string_view text);
// Whether the memo holds just that one-line text; a long memo is not read
// whole, as its length already tells.
bool MemoHolds(const QPlainTextEdit* memo, const QString& text);
