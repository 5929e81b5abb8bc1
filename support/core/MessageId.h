#pragma once
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxMessageIdOctets = 250;  // RFC 5536 3.1.3

// "<left@right>" as news servers take it: a dot-atom or quoted left part, a
// dot-atom or domain literal right part, printable ASCII, no blanks, at most
// 250 octets.
bool IsValidMessageId(std::string_view id);

// The Message-IDs of a References text, split at blanks; empty when any
// entry is not one.
std::vector<std::string> SplitMessageIds(std::string_view text, bool* valid = nullptr);
