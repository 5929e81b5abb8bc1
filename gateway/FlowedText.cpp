#include "gateway/FlowedText.h"

#include <algorithm>

#include "gateway/FormData.h"
#include "gateway/HeaderText.h"
#include "support/core/TextWrap.h"

namespace {

constexpr std::string_view kSignatureSeparator = "-- ";

bool NeedsStuffing(std::string_view text) {
  return !text.empty() && (text[0] == ' ' || text[0] == '>' || text.substr(0, 5) == "From ");
}

}  // namespace

std::vector<std::string> FlowedLines(const std::vector<std::string>& typedLines) {
  std::vector<std::string> out;
  out.reserve(typedLines.size());
  for (const std::string& typed : typedLines) {
    if (typed == kSignatureSeparator) {
      out.push_back(typed);
      continue;
    }
    std::string_view text(typed);
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    // The ">" marks are the quote depth; a space after them is stuffing, so
    // each line of the quote gets one and its text keeps what follows.
    const std::size_t depth = std::min(text.find_first_not_of('>'), text.size());
    std::string prefix(text.substr(0, depth));
    if (depth > 0) {
      text.remove_prefix(depth);
      if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
      if (!text.empty()) prefix += ' ';
    }
    if (text.empty()) out.push_back(prefix);
    while (!text.empty()) {
      // Only unquoted text needs a space of its own: the quote's is there.
      const std::string_view stuffing = depth == 0 && NeedsStuffing(text) ? " " : "";
      const std::size_t used = prefix.size() + stuffing.size();
      const std::size_t room = used < kFlowedLineOctets ? kFlowedLineOctets - used : 1;
      const std::string_view piece = FirstPiece(text, room, TWrapMeasure::Octets, true);
      if (used + piece.size() > MaxLineOctets)
        throw EBadRequest(400, "A line of the message text is longer than " + std::to_string(MaxLineOctets) + " octets");
      out.push_back(prefix + std::string(stuffing) + std::string(piece));
      text.remove_prefix(piece.size());
    }
  }
  return out;
}
