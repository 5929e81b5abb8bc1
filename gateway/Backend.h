#pragma once
#include <string>

#include "gateway/Article.h"

// What became of one article, for the answer page.
struct TPostOutcome {
  bool Ok = false;
  int HttpStatus = 200;  // 502 when the news server refused or failed
  std::string Detail;    // where it went, or the server's own text
};

// Where finished articles go: the spool or a news server.
class TArticleBackend {
public:
  virtual ~TArticleBackend() = default;
  virtual TPostOutcome Deliver(const TArticle& article) = 0;
};
