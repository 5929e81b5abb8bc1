#include "support/core/HeaderDecode.h"

#include <strings.h>

#include <algorithm>

#include "support/core/StrUtils.h"
#include "support/core/TextEncoding.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool UnBase64(std::string_view in, std::string& out) {
  unsigned acc = 0;
  int bits = 0;
  for (const char c : in) {
    if (c == '=') break;
    const int v = Base64Value(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

namespace {
bool UnQ(std::string_view in, std::string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '_') {
      out += ' ';
    } else if (in[i] == '=') {
      const int hi = i + 1 < in.size() ? HexDigitValue(in[i + 1]) : -1;
      const int lo = i + 2 < in.size() ? HexDigitValue(in[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += in[i];
    }
  }
  return true;
}

// One encoded word at text[pos], decoded into out; its length, or 0 when it is none.
std::size_t DecodeWord(std::string_view text, std::size_t pos, std::string& out) {
  if (text.compare(pos, 2, "=?") != 0) return 0;
  const auto q1 = text.find('?', pos + 2);
  if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?') return 0;
  const auto end = text.find("?=", q1 + 3);
  if (end == std::string_view::npos) return 0;
  std::string charset(text.substr(pos + 2, q1 - pos - 2));
  if (const auto star = charset.find('*'); star != std::string::npos) charset.resize(star);  // RFC 2231 language
  const char enc = text[q1 + 1];
  const std::string_view payload = text.substr(q1 + 3, end - q1 - 3);
  if (payload.find_first_of(" \t") != std::string_view::npos) return 0;
  std::string raw;
  bool ok = false;
  if (enc == 'B' || enc == 'b') ok = UnBase64(payload, raw);
  else if (enc == 'Q' || enc == 'q') ok = UnQ(payload, raw);
  if (!ok) return 0;
  if (::strcasecmp(charset.c_str(), "UTF-8") == 0 || ::strcasecmp(charset.c_str(), "US-ASCII") == 0) {
    if (!IsValidUtf8(raw)) return 0;
    out += raw;
  } else if (::strcasecmp(charset.c_str(), "ISO-8859-1") == 0) {
    for (const unsigned char c : raw) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  } else {
    return 0;
  }
  return end + 2 - pos;
}

}  // namespace

std::vector<std::string> UnfoldedHeaders(std::string_view text, std::size_t* bodyStart) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = std::min(text.size(), end + 1);
    if (line.empty()) break;
    if (IsBlank(line.front()) && !lines.empty()) lines.back() += line;
    else lines.emplace_back(line);
  }
  if (bodyStart) *bodyStart = pos;
  return lines;
}

std::string DecodeHeaderText(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  bool afterWord = false;  // the last thing written was an encoded word
  while (pos < text.size()) {
    if (afterWord && IsBlank(text[pos])) {
      const auto next = std::min(text.size(), text.find_first_not_of(" \t", pos));
      std::string probe;
      if (next < text.size() && DecodeWord(text, next, probe) > 0) {
        pos = next;  // blanks between two encoded words are not part of the text
        continue;
      }
    }
    if (const std::size_t n = DecodeWord(text, pos, out); n > 0) {
      pos += n;
      afterWord = true;
      continue;
    }
    out += text[pos++];
    afterWord = false;
  }
  return out;
}

std::string DisplayedHeader(std::string_view text, std::string_view name) {
  for (const auto& h : UnfoldedHeaders(text)) {
    if (h.size() <= name.size() || h[name.size()] != ':' || ::strncasecmp(h.c_str(), std::string(name).c_str(), name.size()) != 0)
      continue;
    const auto first = h.find_first_not_of(" \t", name.size() + 1);
    return first == std::string::npos ? std::string() : DecodeHeaderText(h.substr(first));
  }
  return {};
}
