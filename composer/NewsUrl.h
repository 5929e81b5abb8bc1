#pragma once
#include <string>
#include <string_view>

// What a news: link or the command line asks the composer to open: a
// followup to an article, or a new message to a group.
struct TNewsTarget {
  enum class TKind { None, Article, Group };
  TKind Kind = TKind::None;
  std::string Value;  // the Message-ID with its angle brackets, or the group's name
  bool operator==(const TNewsTarget&) const = default;
};

// news:, snews: and nntp: URLs (RFC 5538), with or without a server:
// "news:part@example.org", "news:<part@example.org>", "news:comp.lang.c",
// "news://server/comp.lang.c", "nntp://server/comp.lang.c/123" (the group:
// an article number means nothing to the posting service). None for
// anything else, a wildcard or a malformed name included.
TNewsTarget ParseNewsUrl(std::string_view url);
bool IsNewsUrl(std::string_view text);

// A Message-ID as typed after --followup, with or without its brackets.
TNewsTarget ArticleTarget(std::string_view messageId);
