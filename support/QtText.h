#pragma once
#include <QString>

#include <string>
#include <string_view>

class QPlainTextEdit;
class QLineEdit;
class QComboBox;

// The one place where program strings (local 8-bit) meet widget strings.
QString ToQ(std::string_view s);
std::string FromQ(const QString& s);

// Multi-line text as the logic sees it: CR LF line breaks.
std::string ToCrLf(const QString& widgetText);
QString FromCrLf(std::string_view text);

// The memo's text with LF breaks, every character as typed.
QString MemoPlainText(const QPlainTextEdit* memo);
std::string MemoText(const QPlainTextEdit* memo);
void SetMemoText(QPlainTextEdit* memo, std::string_view text);

// Message box texts keep single CR breaks; only display turns them into breaks.
QString MessageBoxText(std::string_view text);
