#include "support/core/TextWrap.h"

namespace {
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
}  // namespace

std::size_t TextWidth(std::string_view text, TWrapMeasure measure) {
  if (measure == TWrapMeasure::Octets) return text.size();
  std::size_t n = 0;
  for (const char c : text) n += StartsCharacter(c) ? 1 : 0;
  return n;
}

std::string_view FirstPiece(std::string_view line, std::size_t width, TWrapMeasure measure, bool spacesCount) {
  std::size_t best = 0, first = 0;
  std::size_t used = 0, wordEnd = 0;  // width so far; width up to the last word's end
  bool seenWord = false, cutShort = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (measure == TWrapMeasure::Octets || StartsCharacter(c)) ++used;
    if (c != ' ') {
      seenWord = true;
      wordEnd = used;
      if (used > width && first != 0) {
        cutShort = true;
        break;
      }
      continue;
    }
    // A cut goes after the last space of a run that more text follows.
    if (!seenWord || i + 1 == line.size() || line[i + 1] == ' ') continue;
    const std::size_t counted = spacesCount ? used : wordEnd;
    if (counted > width && first != 0) {
      cutShort = true;
      break;
    }
    if (first == 0) first = i + 1;
    if (counted <= width) best = i + 1;
  }
  if ((!cutShort && used <= width) || first == 0) return line;
  return line.substr(0, best != 0 ? best : first);
}

std::vector<std::string_view> BreakAtSpaces(std::string_view line, std::size_t width, TWrapMeasure measure,
                                            bool spacesCount) {
  std::vector<std::string_view> pieces;
  while (!line.empty()) {
    pieces.push_back(FirstPiece(line, width, measure, spacesCount));
    line.remove_prefix(pieces.back().size());
  }
  return pieces;
}
