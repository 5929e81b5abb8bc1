#include "support/core/StringList.h"

TStrings SplitLines(std::string_view text) {
  TStrings lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}


