#pragma once
#include <string>

#include "gateway/Backend.h"

inline constexpr int kNntpPort = 119;
inline constexpr int kNntpsPort = 563;  // TLS from the first byte
inline constexpr std::size_t kMaxFetchedOctets = 4 * 1024 * 1024;  // well over any server's article limit

struct TNntpTarget {
  std::string Host;
  int Port = kNntpPort;
  std::string User;  // from the environment only; empty: no AUTHINFO
  std::string Pass;
  bool Tls = false;       // nntps://: TLS from the first byte
  bool StartTls = false;  // STARTTLS before anything else is said
  std::string CaFile;     // empty: the system's CA store
  bool AllowPlainAuth = false;  // send AUTHINFO over a connection without TLS
  int ConnectTimeoutMs = 10000;
  int ReplyTimeoutMs = 30000;  // for each whole reply line, and each write
  int TotalTimeoutMs = 90000;  // for the whole conversation, well inside the composer's 120 s
};

// Posts one article per connection: greeting, MODE READER, STARTTLS when asked,
// AUTHINFO when a user is set, POST, the dot-stuffed article, HEAD for a
// crosspost's Xref, QUIT.
class TNntpBackend : public TArticleBackend {
public:
  explicit TNntpBackend(TNntpTarget target) : FTarget(std::move(target)) {}
  TPostOutcome Deliver(const TArticle& article) override;
  // Connects; the greeting and MODE READER follow as the server answers, the rest in Deliver.
  std::unique_ptr<TDelivery> BeginDelivery() override;
  // ARTICLE after the same opening as a post.
  TFetchOutcome Fetch(const std::string& messageId) override;
  // Empty when the server's greeting comes within the time, else why not.
  std::string Unreachable(int withinMs) const;

private:
  TNntpTarget FTarget;
};

// The article as it goes after POST: lines starting with "." doubled, then ".".
std::string DotStuff(const std::string& text);

// The HTTP status for a reply the server gave instead of the one wanted.
int StatusForRefusal(const std::string& replyLine);
