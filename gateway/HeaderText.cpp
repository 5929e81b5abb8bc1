#include "gateway/HeaderText.h"

#include <strings.h>

#include <algorithm>

#include "gateway/FormData.h"
#include "support/core/StrUtils.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Base64(std::string_view in) {
  static const char tbl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += tbl[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += i + 1 < in.size() ? tbl[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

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

// Header lines of an article (up to the empty line), each unfolded.
std::vector<std::string> UnfoldedHeaders(std::string_view text, std::size_t* bodyStart = nullptr) {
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
}  // namespace

bool IsAscii(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void CheckHeaderText(std::string_view what, std::string_view value) {
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n' || c == '\0')
      throw EBadRequest(400, std::string(what) + " must not hold a line break or a NUL byte");
    if ((u < 0x20 && c != '\t') || u == 0x7F)
      throw EBadRequest(400, std::string(what) + " holds a control character");
  }
  if (!IsValidUtf8(value)) throw EBadRequest(400, std::string(what) + " is not valid UTF-8 text");
}

bool NeedsEncodingInText(std::string_view word) { return !IsAscii(word) || word.find("=?") != std::string_view::npos; }

std::vector<THeaderPiece> HeaderPieces(std::string_view text, bool (*needsEncoding)(std::string_view word)) {
  std::vector<THeaderPiece> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto wordAt = std::min(text.size(), text.find_first_not_of(" \t", pos));
    const std::string_view blanks = text.substr(pos, wordAt - pos);
    const auto wordEnd = std::min(text.size(), text.find_first_of(" \t", wordAt));
    const std::string_view word = text.substr(wordAt, wordEnd - wordAt);
    pos = wordEnd;
    if (word.empty()) {  // blanks at the very end: kept with the last word
      if (!pieces.empty()) pieces.back().Text += blanks;
      break;
    }
    const bool encode = needsEncoding && needsEncoding(word);
    if (encode && !pieces.empty() && pieces.back().Encode) {
      pieces.back().Text += std::string(blanks) + std::string(word);
    } else {
      pieces.push_back({std::string(blanks), std::string(word), encode});
    }
  }
  return pieces;
}

THeaderField::THeaderField(std::string_view name) : FName(name), FOut(std::string(name) + ":"), FLineLen(FOut.size()) {}

void THeaderField::Fold() {
  FOut += "\r\n";
  FLineLen = 0;
  FLineHasWord = false;
}

void THeaderField::Word(std::string_view blanks, std::string_view word) {
  if (FLineHasWord && FLineLen + blanks.size() + word.size() > FoldColumn) Fold();
  FOut += blanks;
  FOut += word;
  FLineLen += blanks.size() + word.size();
  FLineHasWord = true;
}

void THeaderField::Encoded(std::string_view blanks, std::string_view text, std::string_view prefix,
                           std::string_view suffix) {
  constexpr std::size_t frame = 12;  // "=?UTF-8?B?" and "?="
  std::string sep(blanks);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view pre = pos == 0 ? prefix : std::string_view();
    // The longest cut that fits the line, or a fresh line when not even one character does.
    auto fitting = [&](std::size_t room) -> std::size_t {
      const std::size_t extra = sep.size() + pre.size() + suffix.size();
      if (room < extra + frame + 8) return 0;
      const std::size_t width = std::min(MaxEncodedWord, room - extra);
      std::size_t bytes = (width - frame) / 4 * 3;
      if (pos + bytes >= text.size()) return text.size() - pos;
      while (bytes > 0 && (static_cast<unsigned char>(text[pos + bytes]) & 0xC0) == 0x80) --bytes;
      return bytes;
    };
    std::size_t bytes = fitting(FoldColumn > FLineLen ? FoldColumn - FLineLen : 0);
    if (bytes == 0 && FLineHasWord) {
      Fold();
      if (sep.empty()) sep = " ";
      bytes = fitting(FoldColumn);
    }
    if (bytes == 0) bytes = std::min<std::size_t>(text.size() - pos, 4);  // a line wider than everything
    while (pos + bytes < text.size() && bytes > 1 && (static_cast<unsigned char>(text[pos + bytes]) & 0xC0) == 0x80)
      --bytes;
    const bool last = pos + bytes >= text.size();
    std::string word = std::string(pre) + "=?UTF-8?B?" + Base64(text.substr(pos, bytes)) + "?=";
    if (last) word += suffix;
    FOut += sep;
    FOut += word;
    FLineLen += sep.size() + word.size();
    FLineHasWord = true;
    pos += bytes;
    sep = " ";  // blanks between encoded words are not shown
  }
}

void THeaderField::Put(const std::vector<THeaderPiece>& pieces, std::string_view prefix, std::string_view suffix) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& p = pieces[i];
    // The first piece of a field follows ": ", typed blanks elsewhere.
    const std::string blanks = p.Blanks.empty() ? std::string(" ") : p.Blanks;
    const std::string_view pre = i == 0 ? prefix : std::string_view();
    const std::string_view suf = i + 1 == pieces.size() ? suffix : std::string_view();
    if (p.Encode) Encoded(blanks, p.Text, pre, suf);
    else Word(blanks, std::string(pre) + p.Text + std::string(suf));
  }
}

std::string THeaderField::Finish() const {
  std::size_t start = 0;
  while (start <= FOut.size()) {
    const auto br = FOut.find("\r\n", start);
    if ((br == std::string::npos ? FOut.size() : br) - start > MaxLineOctets)
      throw EBadRequest(400, FName + " is too long for one header line");
    if (br == std::string::npos) break;
    start = br + 2;
  }
  return FOut + "\r\n";
}

std::string UnstructuredField(std::string_view name, std::string_view text) {
  THeaderField f(name);
  f.Put(HeaderPieces(text, NeedsEncodingInText));
  return f.Finish();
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

std::string ArticleForDisplay(std::string_view text) {
  std::size_t body = 0;
  std::string out;
  for (const auto& h : UnfoldedHeaders(text, &body)) out += DecodeHeaderText(h) + "\n";
  out += "\n";
  for (const char c : text.substr(body))
    if (c != '\r') out += c;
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
