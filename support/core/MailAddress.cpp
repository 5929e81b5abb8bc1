#include "support/core/MailAddress.h"

#include <cstring>

namespace {

bool IsPrintableAscii(unsigned char c) { return c > 0x20 && c < 0x7F; }

// Printable ASCII and blanks between the quotes; a backslash pairs with the next.
bool IsQuotedString(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      if (++i + 1 >= s.size()) return false;
    } else if (c == '"' || (c != ' ' && !IsPrintableAscii(c))) {
      return false;
    }
  }
  return true;
}

// "[", printable ASCII but for brackets and backslash, "]".
bool IsDomainLiteral(std::string_view s) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!IsPrintableAscii(c) || c == '[' || c == ']' || c == '\\') return false;
  }
  return true;
}

}  // namespace

// strchr finds a NUL too: the string's own end.
bool IsAtext(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool IsDotAtom(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.' ? s[i + 1] == '.' : !IsAtext(s[i])) return false;
  }
  return true;
}

TAddressFault MailAddressFault(std::string_view address) {
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return TAddressFault::NoAt;
  const std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
  if (!IsDotAtom(local) && !IsQuotedString(local)) return TAddressFault::LocalPart;
  if (!IsDotAtom(domain) && !IsDomainLiteral(domain)) return TAddressFault::Domain;
  return TAddressFault::None;
}
