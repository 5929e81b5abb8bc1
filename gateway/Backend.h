#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gateway/Article.h"

// What became of one article, for the answer page.
struct TPostOutcome {
  bool Ok = false;       // the article is in the news (or the spool)
  int HttpStatus = 200;  // see README: 503 server down, 504 time-out, 4xx refused input, 502 not NNTP
  std::string Detail;    // where it went, or the server's own text
  bool Unknown = false;  // sent whole but never confirmed: it may be posted
  bool AlreadyPosted = false;  // the server or spool holds this Message-ID already
  std::vector<std::string> FiledIn, NotFiledIn;  // set when a crosspost was filed in fewer groups
};

// One article looked up by its Message-ID.
struct TFetchOutcome {
  bool Found = false;
  int HttpStatus = 200;  // 404 when unknown; as for a post when the server failed
  std::string Text;      // the whole article, CR LF line ends, no dot-stuffing
  std::string Detail;    // why not, for the page
};

// One hand-off under way, opened before the article's bookkeeping is done so
// that a news server's slow start (INN starts a reader for each connection)
// runs meanwhile. Dropped unused, it ends without posting anything.
class TDelivery {
public:
  virtual ~TDelivery() = default;
  // `sent` runs once the whole article is with the back end, from when it
  // may be posted, and before the back end's answer is awaited.
  virtual TPostOutcome Deliver(const TArticle& article, const std::function<void()>& sent) = 0;
  // Goes on with the opening as far as it can without waiting.
  virtual void Advance() {}
};

// Where finished articles go, and where they are read back: the spool or a news server.
class TArticleBackend {
public:
  virtual ~TArticleBackend() = default;
  virtual TPostOutcome Deliver(const TArticle& article) = 0;
  virtual TFetchOutcome Fetch(const std::string& messageId) = 0;
  // A back end with nothing to open ahead hands the article over in Deliver.
  virtual std::unique_ptr<TDelivery> BeginDelivery();
};

class TDirectDelivery final : public TDelivery {
public:
  explicit TDirectDelivery(TArticleBackend& backend) : FBackend(backend) {}
  TPostOutcome Deliver(const TArticle& article, const std::function<void()>& sent) override {
    sent();
    return FBackend.Deliver(article);
  }

private:
  TArticleBackend& FBackend;
};

inline std::unique_ptr<TDelivery> TArticleBackend::BeginDelivery() { return std::make_unique<TDirectDelivery>(*this); }
