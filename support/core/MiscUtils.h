#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The smaller of the two; b when they are equal.
constexpr std::int32_t MinOf(std::int32_t a, std::int32_t b) { return b > a ? a : b; }
// The larger of the two; b when they are equal.
constexpr std::int32_t MaxOf(std::int32_t a, std::int32_t b) { return b < a ? a : b; }
// low <= value <= high; always false when low > high.
constexpr bool IsWithin(std::int32_t value, std::int32_t low, std::int32_t high) {
  return !(low > value) && !(high < value);
}

// Cuts text at the first separator: head gets what stands before it, text keeps
// what follows it. Without a separator head gets all of text and text empties.
void SplitAtChar(std::string& text, char separator, std::string& head);

// True when the text holds any character of code above 32.
bool IsNonBlank(std::string_view text);
