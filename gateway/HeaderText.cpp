#include "gateway/HeaderText.h"

#include <strings.h>

#include <algorithm>

#include "gateway/FormData.h"
#include "support/core/HeaderDecode.h"
#include "support/core/StrUtils.h"

namespace {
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

std::string ArticleForDisplay(std::string_view text) {
  std::size_t body = 0;
  std::string out;
  for (const auto& h : UnfoldedHeaders(text, &body)) out += DecodeHeaderText(h) + "\n";
  out += "\n";
  for (const char c : text.substr(body))
    if (c != '\r') out += c;
  return out;
}

