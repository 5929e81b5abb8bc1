#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/core/HeaderDecode.h"

inline constexpr std::size_t FoldColumn = 78;       // RFC 5322 2.1.1
inline constexpr std::size_t MaxEncodedWord = 75;   // RFC 2047 2
inline constexpr std::size_t MaxLineOctets = 998;

bool IsAscii(std::string_view s);

// Header text: refused (EBadRequest 400, what names it), never cleaned, when
// it could end the header or smuggle another in, or is not UTF-8.
void CheckHeaderText(std::string_view what, std::string_view value);

// A piece of a header value: the blanks typed before it and its text, which
// goes out as typed or, when Encode is set, as RFC 2047 encoded words.
struct THeaderPiece {
  std::string Blanks;
  std::string Text;
  bool Encode = false;
};

// Splits text at runs of blanks; neighbouring words that need encoding are
// joined with the blanks between them, so those blanks live inside the
// encoded words and survive decoding. needsEncoding may be null: nothing is.
std::vector<THeaderPiece> HeaderPieces(std::string_view text, bool (*needsEncoding)(std::string_view word));
// Words a reader would not show as typed: 8-bit ones, and ASCII that reads as an encoded word.
bool NeedsEncodingInText(std::string_view word);

// Builds one header field. Lines are folded before a run of blanks, never in
// it, so no line is blank-only and unfolding gives every blank back; lines keep
// within 78 characters unless a single word is longer; encoded words are cut
// to fit the line and never pass 75 characters.
class THeaderField {
public:
  explicit THeaderField(std::string_view name);
  // prefix/suffix are glued to the first and last piece, for "(" and ")".
  void Put(const std::vector<THeaderPiece>& pieces, std::string_view prefix = {}, std::string_view suffix = {});
  // "Name: value\r\n"; throws EBadRequest when a line passes 998 octets.
  std::string Finish() const;

private:
  void Word(std::string_view blanks, std::string_view word);
  void Encoded(std::string_view blanks, std::string_view text, std::string_view prefix, std::string_view suffix);
  void Fold();

  std::string FName;
  std::string FOut;
  std::size_t FLineLen = 0;
  bool FLineHasWord = false;
};

// "Name: text\r\n" for an unstructured field (Subject, Organization).
std::string UnstructuredField(std::string_view name, std::string_view text);

// An article's text as a reader shows it: header lines unfolded and decoded,
// CR LF as LF.
std::string ArticleForDisplay(std::string_view text);
