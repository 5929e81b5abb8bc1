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

// Every byte that keep refuses as "%" and two upper-case hexadecimal digits;
// with spaceAsPlus a space is "+" (a form's encoding).
std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char c), bool spaceAsPlus = false);
// The characters a URL carries as they are (RFC 3986 2.3).
bool IsUrlUnreserved(unsigned char c);

// Upper-case hexadecimal, zero-padded to at least `digits` digits.
std::string IntToHex(std::uint32_t value, int digits);

// The hexadecimal digit of a value of 0 to 15.
inline char HexDigit(unsigned value, bool lowerCase = false) {
  return (lowerCase ? "0123456789abcdef" : "0123456789ABCDEF")[value & 15];
}
// Every byte as two hexadecimal digits.
std::string HexEncode(std::string_view bytes, bool lowerCase = false);

// The bytes a form's text keeps as they are: ASCII letters.
inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// a * b / c rounded to the nearest whole number, halves away from zero;
// -1 when c is 0. Computed in 64 bits so the product never overflows.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// The text after the first "|" of a hint, or the whole hint.
std::string GetLongHint(std::string_view hint);
