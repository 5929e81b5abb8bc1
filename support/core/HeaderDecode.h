#pragma once
#include <string>
#include <string_view>
#include <vector>

// Reading articles and mail as they come: header lines unfolded, encoded
// words decoded.

// Header lines of an article (up to the empty line), each unfolded; bodyStart,
// when given, gets where the body begins.
std::vector<std::string> UnfoldedHeaders(std::string_view text, std::size_t* bodyStart = nullptr);

// Encoded words decoded (UTF-8, US-ASCII and ISO-8859-1; B and Q), the blanks
// between neighbouring encoded words dropped; anything else is left as it is.
std::string DecodeHeaderText(std::string_view text);

// The unfolded, decoded value of one header of an article; empty when absent.
std::string DisplayedHeader(std::string_view text, std::string_view name);

// Base64 into out, up to its padding; false at a character that is not Base64.
bool UnBase64(std::string_view in, std::string& out);
