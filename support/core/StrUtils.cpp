#include "support/core/StrUtils.h"


#include <cstdlib>

namespace {
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}



int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string IntToHex(std::uint32_t value, int digits) {
  std::string out;
  do {
    out.insert(out.begin(), HexDigit(value));
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
  return out;
}

std::string HexEncode(std::string_view bytes, bool lowerCase) {
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = HexDigit(b >> 4, lowerCase);
    out[2 * i + 1] = HexDigit(b, lowerCase);
  }
  return out;
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  std::int64_t q = p / c;
  const std::int64_t r = p % c;
  // Round halves away from zero.
  if (2 * std::llabs(r) >= std::llabs(static_cast<std::int64_t>(c))) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return static_cast<std::int32_t>(q);
}

std::string GetLongHint(std::string_view hint) {
  const auto p = hint.find('|');
  return std::string(p == std::string_view::npos ? hint : hint.substr(p + 1));
}


namespace {
char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

bool AsciiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

std::string PercentEncoded(std::string_view text, bool (*keep)(unsigned char c), bool spaceAsPlus) {
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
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

bool IsUrlUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}
