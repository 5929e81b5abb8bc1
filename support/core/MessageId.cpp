#include "support/core/MessageId.h"

#include <cstring>

namespace {

bool IsAtext(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool IsDotAtom(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  char prev = 0;
  for (const char c : s) {
    if (c == '.' ? prev == '.' : !IsAtext(c)) return false;
    prev = c;
  }
  return true;
}

// Printable ASCII between the delimiters, none of the listed ones.
bool IsEnclosed(std::string_view s, char open, char close, const char* excluded) {
  if (s.size() < 2 || s.front() != open || s.back() != close) return false;
  for (const char c : s.substr(1, s.size() - 2))
    if (c < 33 || c > 126 || std::strchr(excluded, c) != nullptr) return false;
  return true;
}

}  // namespace

bool IsValidMessageId(std::string_view id) {
  if (id.size() < 5 || id.size() > kMaxMessageIdOctets || id.front() != '<' || id.back() != '>') return false;
  const std::string_view inner = id.substr(1, id.size() - 2);
  const auto at = inner.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view left = inner.substr(0, at), right = inner.substr(at + 1);
  return (IsDotAtom(left) || IsEnclosed(left, '"', '"', "\"\\<>")) &&
         (IsDotAtom(right) || IsEnclosed(right, '[', ']', "[]\\<>"));
}

std::vector<std::string> SplitMessageIds(std::string_view text, bool* valid) {
  std::vector<std::string> ids;
  bool ok = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto start = text.find_first_not_of(" \t\r\n", pos);
    if (start == std::string_view::npos) break;
    auto end = text.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string id(text.substr(start, end - start));
    ok = ok && IsValidMessageId(id);
    ids.push_back(std::move(id));
    pos = end;
  }
  if (valid) *valid = ok;
  if (!ok) ids.clear();
  return ids;
}
