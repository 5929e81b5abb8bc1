#pragma once
#include <string>
#include <string_view>
#include <vector>

// What a post adds from the composer's Additional page: RT as the Reply-To
// field, the HD lines ("Name: value", LF between lines) as headers whose
// names a poster may set, and the CC addresses for mail copies. Everything
// the news system sets itself, or that would change where or how the article
// travels, stays the gateway's.

struct TExtraHeaders {
  std::string Text;                // folded "Name: value\r\n" fields, in order
  std::vector<std::string> Names;  // their names as they go out
};

inline constexpr std::size_t MaxHeaderNameOctets = 76;  // so "Name: " still fits a 78-column line

// Throws EBadRequest(400) naming the field, header or line at fault.
TExtraHeaders BuildExtraHeaders(std::string_view replyTo, std::string_view otherLines);

// The CC text: addresses alone (user@example.org) separated by commas, at
// most MaxCopyAddresses of them; one given twice is kept once. Throws
// EBadRequest(400).
std::vector<std::string> ParseCopyAddresses(std::string_view typed);
