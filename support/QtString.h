#pragma once
#include <QString>

#include <string>
#include <string_view>

// The one place where program strings (local 8-bit) meet Qt strings.
QString ToQ(std::string_view s);
std::string FromQ(const QString& s);

// Multi-line text as the logic sees it: CR LF line breaks.
std::string ToCrLf(const QString& widgetText);
QString FromCrLf(std::string_view text);

// Message box texts keep single CR breaks; only display turns them into breaks.
QString MessageBoxText(std::string_view text);

// Locale-aware comparison ignoring case: <0, 0 or >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
