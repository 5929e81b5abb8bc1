/*
 * Rewraps paragraphs in one pass: a line that can't be wrapped is copied, otherwise the following
 * lines of the same quote depth are joined to it and broken again under the first line's prefix.
 * The signature separator ends the pass, and the rest is copied as it stands.
 */
#include "composer/Rewrap.h"

#include <string_view>

#include "support/core/TextWrap.h"

namespace {

// The quote marks and the blanks between and after them: "> > " of "> > text".
std::string_view QuotePrefix(std::string_view line) {
  if (line.empty() || line[0] != '>') return {};
  // For a line of marks only, such as ">>", the search finds nothing and min() makes the whole
  // line the prefix.
  return line.substr(0, std::min(line.find_first_not_of("> "), line.size()));
}

std::string_view WithoutTrailingBlanks(std::string_view s) {
  const auto end = s.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

}  // namespace

std::vector<std::string> RewrapLines(const std::vector<std::string>& lines, std::size_t width) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const auto flush = [&](std::string_view prefix, const std::string& joined) {
    const std::size_t used = TextWidth(prefix, TWrapMeasure::Characters);
    // With width 72 and prefix "> " the text gets 70 columns. The test keeps the unsigned
    // subtraction from wrapping round and leaves at least 1 column under a very deep prefix.
    const std::size_t room = used + 1 < width ? width - used : 1;
    for (const std::string_view piece : BreakAtSpaces(joined, room, TWrapMeasure::Characters, false))
      out.push_back(std::string(prefix) + std::string(WithoutTrailingBlanks(piece)));
  };
  while (i < lines.size()) {
    const std::string& first = lines[i];
    if (first == "-- ") break;
    const std::string_view prefix = QuotePrefix(first);
    const std::string_view text = std::string_view(first).substr(prefix.size());
    if (WithoutTrailingBlanks(text).empty() || text[0] == ' ' || text[0] == '\t') {
      out.push_back(first);
      ++i;
      continue;
    }
    std::string joined(WithoutTrailingBlanks(text));
    for (++i; i < lines.size(); ++i) {
      const std::string_view next = lines[i];
      const std::string_view nextText = next.substr(QuotePrefix(next).size());
      // Prefixes are compared without trailing blanks, so "> one" and ">two" join as "> one two".
      if (WithoutTrailingBlanks(QuotePrefix(next)) != WithoutTrailingBlanks(prefix) || next == "-- " ||
          WithoutTrailingBlanks(nextText).empty() || nextText[0] == ' ' || nextText[0] == '\t')
        break;
      joined += ' ';
      joined += WithoutTrailingBlanks(nextText);
    }
    flush(prefix, joined);
  }
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
  return out;
}
