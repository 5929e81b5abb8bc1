#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Removes every character of code 32 or below from both ends.
std::string Trim(std::string_view s);

// Equal but for the case of ASCII letters.
bool AsciiSameText(std::string_view a, std::string_view b);
// ASCII letters in lower case, every other byte as it is.
std::string AsciiLower(std::string_view s);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Upper-case hexadecimal, zero-padded to at least `digits` digits.
std::string IntToHex(std::uint32_t value, int digits);

// The hexadecimal digit of a value of 0 to 15.
inline char HexDigit(unsigned value, bool lowerCase = false) {
  return (lowerCase ? "0123456789abcdef" : "0123456789ABCDEF")[value & 15];
}
// Every byte as two hexadecimal digits.
std::string HexEncode(std::string_view bytes, bool lowerCase = false);

// Text with every byte that keep(byte) refuses written as "%XX" in upper-case
// hexadecimal; with spaceAsPlus a space is "+" (a form's encoding).
template <class TKeep>
std::string PercentEncode(std::string_view text, TKeep keep, bool spaceAsPlus = false) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (keep(c)) {
      out += ch;
    } else if (spaceAsPlus && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += HexDigit(c >> 4);
      out += HexDigit(c);
    }
  }
  return out;
}

// The bytes a form's text keeps as they are: ASCII letters.
inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// a * b / c rounded to the nearest whole number, halves away from zero;
// -1 when c is 0. Computed in 64 bits so the product never overflows.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// The text after the first "|" of a hint, or the whole hint.
std::string GetLongHint(std::string_view hint);
