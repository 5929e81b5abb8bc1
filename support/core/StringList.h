#pragma once
#include <string>
#include <string_view>
#include <vector>

// An ordered list of texts.
using TStrings = std::vector<std::string>;

// Calls f with each line of the text, without copying: a line ends at CR LF, a
// lone CR or a lone LF; a final break adds no line; an empty text has no lines.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      f(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) f(text.substr(start));
}

// Splits a text into lines the way the settings and message texts expect (the
// breaks of ForEachLine).
TStrings SplitLines(std::string_view text);

