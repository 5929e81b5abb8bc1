#pragma once
#include <string>

#include "gateway/Backend.h"

struct TNntpTarget {
  std::string Host;
  int Port = 119;
  std::string User;  // from the environment only; empty: no AUTHINFO
  std::string Pass;
  int ConnectTimeoutMs = 10000;
  int ReplyTimeoutMs = 30000;  // for each reply line, and each write
};

// Posts one article per connection: greeting, MODE READER, AUTHINFO when a
// user is set, POST, the dot-stuffed article, QUIT.
class TNntpBackend : public TArticleBackend {
public:
  explicit TNntpBackend(TNntpTarget target) : FTarget(std::move(target)) {}
  TPostOutcome Deliver(const TArticle& article) override;

private:
  TNntpTarget FTarget;
};

// The article as it goes after POST: lines starting with "." doubled, then ".".
std::string DotStuff(const std::string& text);
