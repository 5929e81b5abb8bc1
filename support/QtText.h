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
