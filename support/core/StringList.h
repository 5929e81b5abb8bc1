#pragma once
#include <string>
#include <string_view>
#include <vector>

// An ordered list of texts.
using TStrings = std::vector<std::string>;

// Splits a text into lines the way the settings and message texts expect: a line ends
// at CR LF, a lone CR or a lone LF; a final break adds no line; an empty text
// has no lines.
TStrings SplitLines(std::string_view text);

// The list's text: every line followed by CR LF.
std::string JoinLines(const TStrings& lines);
