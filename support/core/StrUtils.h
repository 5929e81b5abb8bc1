#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Removes every character of code 32 or below from both ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Equal but for the case of ASCII letters.
bool AsciiSameText(std::string_view a, std::string_view b);
// ASCII letters in lower case, every other byte as it is.
std::string AsciiLower(std::string_view s);

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char c);

// Every byte that keep refuses as "%" and two upper-case hexadecimal digits.
std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char c));
// The characters a URL carries as they are (RFC 3986 2.3).
bool IsUrlUnreserved(unsigned char c);

// Upper-case hexadecimal, zero-padded to at least `digits` digits.
std::string IntToHex(std::uint32_t value, int digits);

// a * b / c rounded to the nearest whole number, halves away from zero;
// -1 when c is 0. Computed in 64 bits so the product never overflows.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// The text after the first "|" of a hint, or the whole hint.
std::string GetLongHint(std::string_view hint);
std::string GetShortHint(std::string_view hint);
