#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// What a post asks for, as decoded from the form (UTF-8 texts).
struct TArticleFields {
  std::string From;
  std::string Newsgroups;
  std::string Subject;
  std::string Organization;
  std::string Body;       // lines end at LF, CR LF or CR
  std::string UserAgent;  // the request's header; dropped unless printable
};

// A finished article: wire form with CR LF line ends, no dot-stuffing.
struct TArticle {
  std::string MessageId;  // with the angle brackets
  std::vector<std::string> Groups;
  std::string Subject;  // as given, for pages
  std::string Text;
};

inline constexpr std::size_t MaxGroupsPerPost = 4;
inline constexpr std::size_t MaxLineOctets = 998;
inline constexpr std::size_t MaxMessageIdOctets = 250;

bool IsValidNewsgroupName(std::string_view name);
// Splits "a.b,c.d", checks every name and the count; throws EBadRequest.
std::vector<std::string> ParseNewsgroups(std::string_view value);

// RFC 2047 encoded words for the words of a header text that are not ASCII.
std::string EncodeHeaderText(std::string_view text);
// "Tue, 02 Jan 2024 03:04:05 +0000"
std::string FormatArticleDate(std::time_t when);
// A fresh "<...@domain>", at most MaxMessageIdOctets long.
std::string MakeMessageId(std::string_view domain);
// This machine's name when it is usable on the right of a Message-ID.
std::string MessageIdDomain();

// Checks every field (throws EBadRequest with 400) and builds the article.
TArticle BuildArticle(const TArticleFields& fields, std::time_t when, const std::string& messageId);
