#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/HeaderText.h"
#include "support/core/MessageId.h"

// What a post asks for, as decoded from the form (UTF-8 texts).
struct TArticleFields {
  std::string From;
  std::string Newsgroups;
  std::string Subject;
  std::string Organization;
  std::string Body;       // lines end at LF, CR LF or CR
  std::string UserAgent;  // the request's header; dropped unless printable
  std::string ReplyTo;       // addresses, comma-separated; may be empty
  std::string OtherHeaders;  // "Name: value" lines, LF between them; may be empty
};

// A finished article: wire form with CR LF line ends, no dot-stuffing.
struct TArticle {
  std::string MessageId;  // with the angle brackets
  std::vector<std::string> Groups;
  std::string Subject;  // as given, for pages
  std::vector<std::string> ExtraHeaders;  // names of the fields the poster added, in order
  std::string Text;
};

inline constexpr std::size_t MaxGroupsPerPost = 4;
inline constexpr std::size_t MaxMessageIdOctets = kMaxMessageIdOctets;
inline constexpr std::size_t DefaultMaxArticleOctets = 1000000;  // a news server's usual limit

bool IsValidNewsgroupName(std::string_view name);
// Splits "a.b,c.d", checks every name and the count; throws EBadRequest. A
// name given twice is dropped only when it is the same name: news servers
// compare names exactly.
std::vector<std::string> ParseNewsgroups(std::string_view value);

// The article checks a news server makes, for the back end that has none:
// newsgroup names a server would carry (lower case, none reserved) and the
// size limit. Throws EBadRequest with 400 or 413.
void CheckLocalPosting(const TArticle& article, std::size_t maxOctets);
// "Tue, 02 Jan 2024 03:04:05 +0000"
std::string FormatArticleDate(std::time_t when);
// A fresh "<...@domain>", at most MaxMessageIdOctets long.
std::string MakeMessageId(std::string_view domain);
// The right side of Message-IDs for a machine of this name: the name when it
// is a dotted domain, else empty.
std::string MessageIdDomainFor(const std::string& hostName);
// This machine's dotted name (its own or from the resolver); empty when it has none.
std::string MessageIdDomain();
inline constexpr const char* FallbackMessageIdDomain = "corvalen-gateway.invalid";
bool IsValidDomain(std::string_view name);

// Checks every field (throws EBadRequest with 400) and builds the article.
TArticle BuildArticle(const TArticleFields& fields, std::time_t when, const std::string& messageId);
