#pragma once
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kFlowedLineOctets = 78;  // RFC 3676 4.2, with the space before the break
inline constexpr const char* kFlowedContentType = "text/plain; charset=UTF-8; format=flowed; DelSp=no";

// The message text as format=flowed lines (RFC 3676, DelSp=no), without line
// ends: trailing spaces of the typed lines dropped (they would read as soft
// breaks), lines over 78 octets broken after a space that stays on the line,
// quoted lines (">" marks) continued at their depth, lines that begin with a
// space, ">" or "From " space-stuffed, the "-- " signature separator as it is.
// Throws EBadRequest(400) for a line that has no space within 998 octets.
std::vector<std::string> FlowedLines(const std::vector<std::string>& typedLines);
