#include "gateway/Gateway.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <chrono>
#include <map>
#include <mutex>

#include "gateway/AccessLog.h"
#include "gateway/ClientAddress.h"
#include "gateway/CancelLock.h"
#include "gateway/Article.h"
#include "gateway/ExtraHeaders.h"
#include "gateway/FormData.h"
#include "gateway/HeaderText.h"
#include "gateway/HostCheck.h"
#include "gateway/Html.h"
#include "gateway/Metrics.h"
#include "gateway/HttpServer.h"
#include "gateway/Random.h"
#include "gateway/Registrations.h"
#include "gateway/Spool.h"
#include "gateway/StateStore.h"
#include "gateway/UtcTime.h"
#include "support/core/ListenSocket.h"
#include "support/core/MessageId.h"
#include "support/core/StrUtils.h"

namespace {
const char* HtmlType = "text/html; charset=utf-8";

void Answer(THttpResponse& res, int status, std::string_view title, const std::string& body) {
  res.status = status;
  res.set_content(RenderPage(title, body), HtmlType);
}

// What became of a post, for programs: the page says the same to people.
constexpr const char* kOutcomeHeader = "Corvalen-Outcome";
constexpr const char* kMessageIdHeader = "Corvalen-Message-ID";
constexpr const char* kPostPath = "/post.xp";
// Stands in for the Message-ID while a form is only checked: it never leaves.
constexpr const char* kCheckingMessageId = "<checking@gateway.invalid>";
constexpr const char* kCancelPath = "/cancel.xp";

void SetOutcome(THttpResponse& res, std::string_view outcome, std::string_view messageId = {}) {
  res.set_header(kOutcomeHeader, std::string(outcome));
  if (!messageId.empty()) res.set_header(kMessageIdHeader, std::string(messageId));
}

std::string Para(std::string_view text, const char* cls = nullptr) {
  return std::string(cls ? "<p class=\"" + std::string(cls) + "\">" : "<p>") + HtmlEscape(text) + "</p>\n";
}

std::string StatusTitle(int status) {
  switch (status) {
    case 400: return "Bad request";
    case 403: return "Not registered";
    case 404: return "Not found";
    case 410: return "Already withdrawn";
    case 405: return "Method not allowed";
    case 408: return "Request too slow";
    case 411: return "Length required";
    case 413: return "Request too large";
    case 415: return "Unsupported form";
    case 429: return "Too many requests";
    case 502: return "The news server did not take the article";
    case 503: return "The news server is not available";
    case 504: return "The news server did not answer in time";
    default: return status >= 500 ? "Gateway failure" : "Request refused";
  }
}

// A 403 from a form's own content is another registration's article, not a missing cookie.
std::string WithdrawTitle(int status) { return status == 403 ? "Request refused" : StatusTitle(status); }

std::vector<std::string> CookieValues(const THttpRequest& req, std::string_view name) {
  std::vector<std::string> values;
  for (auto [it, end] = req.headers.equal_range("Cookie"); it != end; ++it) {
    const std::string& h = it->second;
    std::size_t pos = 0;
    while (pos < h.size()) {
      auto semi = h.find(';', pos);
      if (semi == std::string::npos) semi = h.size();
      const std::string pair = Trim(std::string_view(h).substr(pos, semi - pos));
      const auto eq = pair.find('=');
      if (eq != std::string::npos && pair.compare(0, eq, name) == 0) values.push_back(pair.substr(eq + 1));
      pos = semi + 1;
    }
  }
  return values;
}

std::string CookieExpiry(std::time_t when) { return FormatUtc(when, "%a, %d %b %Y %H:%M:%S GMT"); }

const std::string& Field(const TFormFields& form, std::string_view name) {
  const auto it = form.find(name);
  if (it == form.end()) throw EBadRequest(400, "The form field " + std::string(name) + " is missing");
  return it->second;
}

const std::string& OptionalField(const TFormFields& form, std::string_view name) {
  static const std::string none;
  const auto it = form.find(name);
  return it == form.end() ? none : it->second;
}

// Table rows of the fields the poster added, as a reader will see them.
std::string ExtraHeaderRows(const TArticle& a) {
  std::string rows;
  for (const auto& name : a.ExtraHeaders)
    rows += "<tr><th>" + HtmlEscape(name) + "</th><td>" + HtmlEscape(DisplayedHeader(a.Text, name)) + "</td></tr>\n";
  return rows;
}

void CheckText(std::string_view what, std::string_view value, std::size_t max) {
  if (value.size() > max) throw EBadRequest(400, std::string(what) + " is too long");
  if (!IsValidUtf8(value)) throw EBadRequest(400, std::string(what) + " is not valid UTF-8 text");
  for (const char c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) throw EBadRequest(400, std::string(what) + " holds a control character");
}

struct TRefusal {
  int Status;
  std::string Title, Text;
};

// A head that is ambiguous about where the body ends is refused before
// anything reads the body.
std::optional<TRefusal> MalformedHead(const THttpRequest& req) {
  std::string length;
  for (auto [it, end] = req.headers.equal_range("Content-Length"); it != end; ++it) {
    if (it->second.empty() || it->second.find_first_not_of("0123456789") != std::string::npos)
      return TRefusal{400, StatusTitle(400), "The request's Content-Length is not a number."};
    if (!length.empty() && it->second != length)
      return TRefusal{400, StatusTitle(400), "The request has conflicting Content-Length headers."};
    length = it->second;
  }
  const auto codings = req.headers.count("Transfer-Encoding");
  if (codings > 0 && !length.empty())
    return TRefusal{400, StatusTitle(400), "The request has both a Content-Length and a Transfer-Encoding."};
  if (codings > 1 || (codings == 1 && AsciiLower(Trim(req.get_header_value("Transfer-Encoding"))) != "chunked"))
    return TRefusal{501, "Not implemented", "The gateway takes bodies as they are or chunked, nothing else."};
  if (req.method == "POST" && length.empty() && codings == 0)
    return TRefusal{411, StatusTitle(411), "A post needs a Content-Length."};
  return std::nullopt;
}

// A page of another site must not post through the gateway, nor reach it by a
// name of its own (DNS rebinding). Links from elsewhere to the spool pages
// stay usable: a Referer counts only for what changes something.
std::optional<TRefusal> ForeignRequest(const THttpRequest& req, const THostCheck& hosts) {
  const char* title = "Request refused";
  if (req.headers.count("Host") != 1) return TRefusal{400, StatusTitle(400), "The request needs one Host header."};
  if (!hosts.IsOwnHost(req.get_header_value("Host")))
    return TRefusal{403, title, "This gateway answers only to its own address, not to \"" + req.get_header_value("Host") + "\"."};
  if (req.has_header("Origin") && !hosts.IsOwnOrigin(req.get_header_value("Origin")))
    return TRefusal{403, title, "The gateway takes requests only from its own pages and the composer."};
  if (req.has_header("Referer") && req.method != "GET" && req.method != "HEAD" &&
      !hosts.IsOwnReferer(req.get_header_value("Referer")))
    return TRefusal{403, title, "The gateway takes requests only from its own pages and the composer."};
  return std::nullopt;
}

// The article as a reader would show it, with what only a send fills in said so.
std::string PreviewText(const std::string& text) {
  std::string shown = ArticleForDisplay(text);
  for (const char* name : {"Date: ", "Message-ID: "}) {
    const auto at = shown.find(std::string("\n") + name);
    if (at == std::string::npos) continue;
    const auto start = at + 1 + std::strlen(name), end = shown.find('\n', start);
    shown.replace(start, end - start, "(given when it is sent)");
  }
  return shown;
}

const char* NoMailReason = "this gateway is not set up to send mail (it was started without --smtp).";

const char* SignUpForm =
    "<form method=\"post\" action=\"/rg_enter.xp\">\n"
    "<label for=\"name\">Your name</label><input type=\"text\" id=\"name\" name=\"name\" required>\n"
    "<label for=\"email\">Your e-mail address</label><input type=\"email\" id=\"email\" name=\"email\" required>\n"
    "<p><input type=\"submit\" value=\"Register\"></p>\n</form>\n";
}  // namespace

struct TGateway::TImpl {
  TGatewayOptions Options;
  TSpool Spool;
  std::unique_ptr<TStateStore> Store;
  TCancelLock CancelLock;
  std::unique_ptr<TNntpBackend> Nntp;
  TGatewayHttpServer Server;
  THostCheck Hosts;  // set when bound
  TTrustedProxies Trusted{Options.TrustedProxies};
  TMetrics Metrics;
  std::unique_ptr<TGatewayHttpServer> MetricsServer;
  int MetricsBoundPort = 0;
  bool HttpsPublic = std::any_of(Options.PublicUrls.begin(), Options.PublicUrls.end(),
                                 [](const TPublicUrl& u) { return u.Https(); });
  int BoundPort = 0;
  bool Serving = false;
  std::atomic<bool> Ended{false};
  std::atomic<std::time_t> NextPrune{0};
  THeldBack PostersAtLimit;

  explicit TImpl(TGatewayOptions o)
      : Options(std::move(o)),
        // Only the spool back end writes articles there, so only it needs the folder to itself.
        Spool(Options.SpoolFolder.empty() ? DefaultSpoolFolder() : Options.SpoolFolder, !Options.Nntp),
        Store(OpenStateStore(Options.Database, Spool.Folder(), Options.Clock)),
        CancelLock(Options.CancelLockSecret.empty() ? Spool.Folder() + "/" + CancelLockSecretName
                                                    : Options.CancelLockSecret),
        Server(Options.Limits) {
    const std::time_t now = Now();
    Store->ImportSpoolFiles(Spool.Folder(), now, Expiry(now));
    if (Options.Domain.empty()) Options.Domain = MessageIdDomain();
    if (Options.Domain.empty()) Options.Domain = FallbackMessageIdDomain;
    if (Options.Nntp) Nntp = std::make_unique<TNntpBackend>(*Options.Nntp);
    Routes();
  }

  std::time_t Now() const { return Store->Now(); }
  std::time_t Expiry(std::time_t now) const { return now + RegistrationSeconds(); }
  long RegistrationSeconds() const { return Options.RegistrationDays * 24L * 60 * 60; }

  // Old counts and resend keys go now and then; expired registrations stay
  // listed until an operator prunes them.
  void PruneNowAndThen(std::time_t now) {
    std::time_t due = NextPrune.load();
    if (now < due || !NextPrune.compare_exchange_strong(due, now + 60 * 60)) return;
    Store->Prune(now, false, ResendWindowSeconds);
  }

  TArticleBackend& Backend() { return Nntp ? static_cast<TArticleBackend&>(*Nntp) : Spool; }

  // Who posts: the registration cookie's value, or the client's address
  // when no registration is asked for; none when not registered.
  std::optional<std::string> Poster(const THttpRequest& req) const {
    if (!Options.Registration) return "addr:" + req.remote_addr;
    for (const auto& v : CookieValues(req, RegistrationCookie)) {
      if (!IsRegistrationValue(v)) continue;
      const std::time_t now = Now();
      if (Store->UseRegistration(RegistrationHash(v), now, Expiry(now))) return "reg:" + v;
    }
    return std::nullopt;
  }

  // Whom an article's Cancel-Lock names: the registration's hash, never the
  // cookie itself, or a hash of the client address without registrations.
  static std::string LockName(const std::string& poster) {
    return poster.rfind("reg:", 0) == 0 ? RegistrationHash(poster.substr(4)) : Sha256Hex(poster);
  }

  // Why `lockName` may not withdraw `id`, as a status and a text; none when it may.
  std::optional<std::pair<int, std::string>> WithdrawRefusal(const std::string& id, const std::string& lockName) {
    const auto rec = Store->FindArticle(id);
    if (!rec) return std::pair{404, "No article with the Message-ID " + id + " was posted through this gateway."};
    if (rec->Poster != lockName)
      return std::pair{403, "The article " + id + " was posted by another registration; only that one can withdraw it."};
    if (rec->Withdrawn) return std::pair{410, "The article " + id + " has been cancelled or replaced already."};
    return std::nullopt;
  }

  void Routes() {
    Server.ClientOf([this](const THttpRequest& req) { return ClientAddress(req, Trusted); });
    const auto refused = [](const TRefusal& r) {
      THttpResponse res;
      Answer(res, r.Status, r.Title, Para(r.Text, "error"));
      return res;
    };
    Server.Screen([this, refused](const THttpRequest& req) -> std::optional<THttpResponse> {
      auto refusal = MalformedHead(req);
      if (!refusal) refusal = ForeignRequest(req, Hosts);
      if (!refusal) return std::nullopt;
      return refused(*refusal);
    });
    // Only url-encoded forms are read; anything else is refused before its body comes.
    Server.ScreenBody([refused](const THttpRequest& req) -> std::optional<THttpResponse> {
      if (req.method != "POST") return std::nullopt;
      const std::string type = req.get_header_value("Content-Type");
      if (const std::string t = AsciiLower(Trim(type.substr(0, type.find(';'))));
          !t.empty() && t != "application/x-www-form-urlencoded")
        return refused({415, StatusTitle(415), "The gateway takes forms as application/x-www-form-urlencoded only."});
      return std::nullopt;
    });
    // Every answer carries a page the composer can show, the server's own refusals too.
    Server.OnRefused([](THttpFault fault, const THttpRequest&, THttpResponse& res) {
      const auto page = [&](const char* text, bool backLink = true) {
        Answer(res, res.status, StatusTitle(res.status),
               Para(text, "error") + (backLink ? "<p><a href=\"/\">Back to the spool</a></p>" : ""));
      };
      switch (fault) {
        case THttpFault::NoColon: return page("A header line of the request has no colon.", false);
        case THttpFault::FoldedLine: return page("A header line of the request continues the line before it.", false);
        case THttpFault::ControlByte: return page("A header of the request holds a control character.", false);
        case THttpFault::CutShort:
          return page("The request ended before its body was complete. Nothing was posted.", false);
        case THttpFault::NoRoute: return page("There is no such page here.");
        case THttpFault::TimedOut: return page("The request took too long to arrive. Nothing was posted.");
        case THttpFault::TooLarge: return page("The request is larger than the gateway takes (1 MiB).");
        case THttpFault::TargetTooLong: return page("The request could not be handled.");
        case THttpFault::Malformed:
        case THttpFault::HeadTooLarge: return page("The request is malformed.");
      }
    });
    // What failed may name the server's files: the log keeps it, the page does not.
    Server.OnFailure([](const std::string& what, THttpResponse& res) {
      WriteToStandardError("corvalen-gateway: a request failed: " + what + "\n");
      Answer(res, 500, StatusTitle(500), Para("The gateway failed to handle the request; its log says why.", "error"));
    });

    Server.Get("/rg_enter.xp", [](const THttpRequest&, THttpResponse& res) {
      Answer(res, 200, "Register with Corvalen",
             "<p>Register once to post through this gateway. The gateway remembers you with a cookie.</p>\n" +
                 std::string(SignUpForm));
    }, TGatewayHttpServer::TRun::Inline);
    Server.Post("/rg_enter.xp", [this](const THttpRequest& req, THttpResponse& res) {
      WithStore(res, "Nobody was registered.", [&] { SignUp(req, req.body, res); });
    });
    Server.Post(kPostPath, [this](const THttpRequest& req, THttpResponse& res) {
      WithStore(res, "Nothing was posted.", [&] { Post(req, req.body, res); });
    });
    Server.Post(kCancelPath, [this](const THttpRequest& req, THttpResponse& res) {
      WithStore(res, "Nothing was cancelled.", [&] { Cancel(req, req.body, res); });
    });
    Server.Get("/", [this](const THttpRequest&, THttpResponse& res) { Index(res); }, TGatewayHttpServer::TRun::Inline);
    Server.Get("/article.xp", [this](const THttpRequest& req, THttpResponse& res) { ServeArticle(req, res); });
    Server.Get("/healthz", [this](const THttpRequest&, THttpResponse& res) { Health(res); });
    Server.Get("/article/*", [this](const THttpRequest& req, THttpResponse& res) {
      ShowArticle(req.path.substr(std::strlen("/article/")), res);
    });
    // Every answer, refusals of malformed requests too, once its status is known.
    Server.OnAnswer([this](const THttpRequest& req, THttpResponse& res) {
      // Refusals made before the route ran posted nothing; a failure of the route may have.
      if ((req.path == kPostPath || req.path == kCancelPath) && !res.has_header(kOutcomeHeader)) SetOutcome(res, res.status == 500 ? "unknown" : "refused");
      TAccessNote note = TakeAccessNote();
      SecurityHeaders(req, res);
      Metrics.Request(TMetrics::RouteOf(req.path), res.status);
      if (!note.Outcome.empty()) Metrics.Post(note.Outcome);
      if (req.path == "/healthz") return;  // probed every few seconds; the metrics count it
      if (Options.AccessLog)
        Options.AccessLog(AccessLogLine({Now(), req.remote_addr, req.method, req.path, res.status, std::move(note)}));
    });
  }

  // Pages are plain HTML forms: no scripts, no frames, nothing from elsewhere.
  // The sign-up form's page is the one exception to "no-referrer": under it a
  // browser sends "Origin: null" with the form, which the Origin check refuses.
  void SecurityHeaders(const THttpRequest& req, THttpResponse& res) const {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", req.path == "/rg_enter.xp" ? "same-origin" : "no-referrer");
    if (HttpsPublic) res.set_header("Strict-Transport-Security", "max-age=31536000");
  }

  void Health(THttpResponse& res) const {
    const std::string why = Nntp ? Nntp->Unreachable(2000) : Spool.Unwritable();
    res.status = why.empty() ? 200 : 503;
    res.set_content(why.empty() ? "ok\n" : "unavailable: " + why + "\n", "text/plain; charset=utf-8");
  }

  void StartMetrics() {
    if (Options.MetricsHost.empty()) return;
    THttpLimits limits = Options.Limits;
    limits.Threads = 1;
    limits.Workers = 1;
    MetricsServer = std::make_unique<TGatewayHttpServer>(limits);
    MetricsServer->Get("/metrics", [this](const THttpRequest&, THttpResponse& res) {
      res.set_content(Metrics.Text(Server.OpenConnections()), "text/plain; version=0.0.4; charset=utf-8");
    }, TGatewayHttpServer::TRun::Inline);
    MetricsServer->OnRefused([](THttpFault, const THttpRequest&, THttpResponse& res) {
      res.set_content("Only /metrics is here.\n", "text/plain; charset=utf-8");
    });
    MetricsBoundPort = MetricsServer->Bind(Options.MetricsHost, Options.MetricsPort);
    MetricsServer->Serve();
  }

  // A store that cannot be reached stops the request before anything leaves.
  static void WithStore(THttpResponse& res, const char* nothing, const std::function<void()>& handle) {
    try {
      handle();
    } catch (const EStoreError& e) {
      res.headers.erase("Set-Cookie");
      Answer(res, 503, "The gateway's database is not available",
             Para(std::string("The gateway cannot reach its database just now. ") + nothing + " Try again in a moment.",
                  "error"));
    }
  }

  void SignUp(const THttpRequest& req, const std::string& body, THttpResponse& res) {
    try {
      const TFormFields form = ParseForm(body);
      const std::string name = Trim(Field(form, "name"));
      const std::string email = Trim(Field(form, "email"));
      CheckText("The name", name, 200);
      CheckText("The e-mail address", email, 200);
      if (name.empty() || email.empty()) throw EBadRequest(400, "Both the name and the e-mail address are needed");
      // Each sign-up is a new cookie with a posting limit of its own.
      const std::time_t now = Now();
      if (const TRateDecision d =
              Store->TakeEvent("signup", ClientAddressKey(req.remote_addr), {Options.SignUpsPerHour, 0}, now);
          !d.Allowed) {
        TooMany(res, d, now,
                "This address has signed up " + std::to_string(d.Limit) +
                    " times in the last hour, the most the gateway takes. Nobody was registered.",
                "sign-up");
        return;
      }
      const std::string value = NewRegistrationValue();
      Store->AddRegistration(RegistrationHash(value), name, email, now, Expiry(now));
      AccessNote().Registration = RegistrationHash(value);
      res.set_header("Set-Cookie", std::string(RegistrationCookie) + "=" + value + "; Max-Age=" +
                                       std::to_string(RegistrationSeconds()) +
                                       "; Expires=" + CookieExpiry(std::time(nullptr) + RegistrationSeconds()) +
                                       "; Path=/; HttpOnly; SameSite=Lax" + (HttpsPublic ? "; Secure" : ""));
      Answer(res, 200, "Registered",
             Para("Thank you, " + name + ". You are registered and can post now.", "ok") +
                 "<p><a href=\"/\">The articles posted here</a></p>");
    } catch (const EBadRequest& e) {
      Answer(res, e.Status(), StatusTitle(e.Status()), Para(e.Message(), "error") + SignUpForm);
    }
  }

  static void NotRegistered(THttpResponse& res, const char* outcome, const char* then) {
    Answer(res, 403, StatusTitle(403),
           Para(std::string("You are not registered here yet, or your registration cookie is lost. ") + outcome, "error") +
               "<p><a href=\"/rg_enter.xp\">Register now</a>, then " + then + " again.</p>");
  }

  // An article by its Message-ID, for a followup: whoever may post may read.
  void ServeArticle(const THttpRequest& req, THttpResponse& res) {
    const auto poster = Poster(req);
    if (!poster) {
      NotRegistered(res, "No article is shown.", "ask for it");
      return;
    }
    if (poster->rfind("reg:", 0) == 0) AccessNote().Registration = RegistrationHash(poster->substr(4));
    const std::string id = req.get_param_value("id");
    if (req.get_param_value_count("id") != 1 || !IsValidMessageId(id)) {
      Answer(res, 400, StatusTitle(400),
             Para("The address must name one Message-ID, as in /article.xp?id=<part@example.org>.", "error"));
      return;
    }
    AccessNote().MessageId = id;
    const TFetchOutcome o = Backend().Fetch(id);
    if (!o.Found) {
      Answer(res, o.HttpStatus, StatusTitle(o.HttpStatus), Para(o.HttpStatus == 404 ? "There is no article " + id + " here." : "The article could not be read.", "error") +
                                                               "<pre>" + HtmlEscape(o.Detail) + "</pre>\n");
      return;
    }
    res.status = 200;
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(o.Text, "message/rfc822");
  }

  void Post(const THttpRequest& req, const std::string& body, THttpResponse& res) {
    const auto poster = Poster(req);
    if (!poster) {
      NotRegistered(res, "Nothing was posted.", "send the article");
      AccessNote().Outcome = "not-registered";
      SetOutcome(res, "not-registered");
      return;
    }
    const bool registered = poster->rfind("reg:", 0) == 0;
    if (registered) AccessNote().Registration = RegistrationHash(poster->substr(4));
    try {
      const TFormFields form = ParseForm(body);
      TArticleFields f;
      f.From = Field(form, "FR");
      f.Newsgroups = Field(form, "NG");
      f.Subject = Field(form, "SUB");
      f.Organization = OptionalField(form, "ORG");
      f.Body = Field(form, "BD");
      f.UserAgent = req.get_header_value("User-Agent");
      f.ReplyTo = OptionalField(form, "RT");
      f.OtherHeaders = OptionalField(form, "HD");
      const std::vector<std::string> copies = ParseCopyAddresses(OptionalField(form, "CC"));
      const bool preview = form.count("DOPREV") != 0, send = form.count("DOSEND") != 0;
      if (preview == send) throw EBadRequest(400, "The form must ask for either a preview (DOPREV) or a send (DOSEND)");
      const std::string replaces = Trim(OptionalField(form, "SU"));
      std::string lockName;  // made when first wanted: a SHA-256 is not free on a cold path
      if (!replaces.empty()) {
        if (!IsValidMessageId(replaces))
          throw EBadRequest(400, "The article to replace (SU) is not a Message-ID such as <part@example.org>");
        lockName = LockName(*poster);
        if (const auto why = WithdrawRefusal(replaces, lockName)) throw EBadRequest(why->first, why->second + " Nothing was posted.");
      }
      // The Cancel-Lock is made for the Message-ID the article finally goes with.
      const auto build = [&](const std::string& id) {
        std::vector<std::string> added;
        if (!replaces.empty()) {
          added.push_back("Supersedes: " + replaces);
          added.push_back("Cancel-Key: " + CancelLock.Key(lockName, replaces));
        }
        if (!preview) added.push_back("Cancel-Lock: " + CancelLock.Lock(lockName, id));
        TArticle built = BuildArticle(f, std::time(nullptr), id, added);
        built.Withdraws = replaces;
        return built;
      };
      if (preview) {
        const TArticle a = build(MakeMessageId(Options.Domain));
        AccessNote().Groups = Join(a.Groups, ",");
        if (!Nntp) CheckLocalPosting(a, Options.MaxArticleOctets);
        std::string page = "<p>This is the article as it would be posted. The Message-ID and the Date are given when it is "
                           "sent.</p>\n<pre>" + HtmlEscape(PreviewText(a.Text)) + "</pre>\n";
        if (!a.ExtraHeaders.empty()) page += "<p>Headers added to it:</p>\n<table>" + ExtraHeaderRows(a) + "</table>\n";
        if (!copies.empty())
          page += Options.Smtp.Host.empty()
                      ? Para("No copies will be mailed to " + Join(copies) + ": " + NoMailReason, "error")
                      : Para("Once it is posted, a copy goes by mail to " + Join(copies) + ".");
        Answer(res, 200, "Preview", page);
        AccessNote().Outcome = "preview";
        SetOutcome(res, "preview");
        return;
      }
      // Only an article that can be built troubles the news server; its
      // Message-ID, Cancel-Lock and resend key are made once the server is
      // being opened, so that they cost the poster no time.
      AccessNote().Groups = Join(BuildArticle(f, std::time(nullptr), kCheckingMessageId).Groups, ",");
      const std::time_t now = Now();
      // The news server starts its reader (INN does for each connection)
      // while the store is written, the opening going on between the
      // statements as far as the server has answered; not for a poster the
      // limit refused just now, so that a refused post costs the server nothing.
      auto sent = std::chrono::steady_clock::now();
      std::unique_ptr<TDelivery> delivery;
      if (!registered || !PostersAtLimit.Held(AccessNote().Registration, now)) delivery = Backend().BeginDelivery();
      const auto advance = [&delivery] {
        if (delivery) delivery->Advance();
      };
      if (lockName.empty()) lockName = LockName(*poster);
      const std::string key = Sha256Hex(*poster + '\0' + f.From + '\0' + f.Newsgroups + '\0' + f.Subject + '\0' +
                                        f.Organization + '\0' + f.Body + '\0' + f.ReplyTo + '\0' + f.OtherHeaders +
                                        '\0' + replaces);
      TArticle a = build(MakeMessageId(Options.Domain));
      if (!Nntp) CheckLocalPosting(a, Options.MaxArticleOctets);
      advance();
      PruneNowAndThen(now);
      // The store keeps the form's Message-ID before the article leaves, so a
      // resend after any crash carries the same one and is taken only once.
      const std::string id = Store->ResendMessageId(key, a.MessageId, now, ResendWindowSeconds);
      advance();
      if (id != a.MessageId) a = build(id);
      // What reaches the back end counts, whatever it answers: the limit is
      // there to spare the news server.
      const TRateDecision d =
          registered ? Store->TakeEvent("post", AccessNote().Registration, Options.PostLimit, now, a.MessageId)
                     : TRateDecision{};
      advance();
      if (!d.Allowed) {
        PostersAtLimit.Hold(AccessNote().Registration, d.NextAllowed);
        TooMany(res, d, now,
                "You have sent " + std::to_string(d.Limit) + " articles in the last " + (d.Daily ? "day" : "hour") +
                    ", the most the gateway takes from one registration. This one was not posted.",
                "post");
        AccessNote().Outcome = "refused";
        SetOutcome(res, "refused");
        return;
      }
      AccessNote().MessageId = a.MessageId;
      if (!delivery) {
        sent = std::chrono::steady_clock::now();
        delivery = Backend().BeginDelivery();
      }
      // An article that is or may be posted can be withdrawn later by its
      // poster: it is recorded as soon as it is with the back end (while a
      // news server files it), and the record goes again if it is refused.
      bool recorded = false;
      const TPostOutcome o = delivery->Deliver(a, [&] {
        recorded = Store->RecordArticle(a.MessageId, {lockName, Join(a.Groups, ","), RawHeader(a.Text, "From"), false}, Now());
      });
      if (Nntp) Metrics.NntpRoundTrip(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
      if (recorded && !o.Ok && !o.Unknown) Store->ForgetArticle(a.MessageId);
      if (o.Ok && !a.Withdraws.empty()) Store->MarkWithdrawn(a.Withdraws, Now());
      Outcome(a, o, CopiesSent(a, o, copies), res);
      // The server's QUIT and the connection's end wait until the poster has the answer.
      res.afterward = [ending = std::shared_ptr<TDelivery>(std::move(delivery))]() mutable { ending.reset(); };
    } catch (const EBadRequest& e) {
      Answer(res, e.Status(), WithdrawTitle(e.Status()),
             Para("Your article was not posted: " + e.Message(), "error"));
      AccessNote().Outcome = "refused";
      SetOutcome(res, "refused");
    }
  }

  // A field's value as it is on the wire, its folds undone.
  static std::string RawHeader(const std::string& text, const std::string& name) {
    const std::string head = text.substr(0, text.find("\r\n\r\n") + 2);
    std::size_t at = 0;
    while (at < head.size() && head.compare(at, name.size() + 1, name + ":") != 0) {
      at = head.find("\r\n", at);
      if (at == std::string::npos) return {};
      at += 2;
    }
    std::string value;
    std::size_t pos = at + name.size() + 1;
    while (pos < head.size()) {
      const auto end = head.find("\r\n", pos);
      value += head.substr(pos, end - pos);
      pos = end + 2;
      if (pos >= head.size() || (head[pos] != ' ' && head[pos] != '\t')) break;
    }
    return Trim(value);
  }

  void Cancel(const THttpRequest& req, const std::string& body, THttpResponse& res) {
    const auto poster = Poster(req);
    if (!poster) {
      SetOutcome(res, "not-registered");
      Answer(res, 403, StatusTitle(403),
             Para("You are not registered here, or your registration cookie is lost. Nothing was cancelled.", "error"));
      return;
    }
    if (poster->rfind("reg:", 0) == 0) AccessNote().Registration = RegistrationHash(poster->substr(4));
    try {
      const TFormFields form = ParseForm(body);
      const std::string id = Trim(Field(form, "ID"));
      if (!IsValidMessageId(id)) throw EBadRequest(400, "The ID field is not a Message-ID such as <part@example.org>");
      const std::string lockName = LockName(*poster);
      if (const auto why = WithdrawRefusal(id, lockName)) throw EBadRequest(why->first, why->second);
      const auto target = Store->FindArticle(id);
      const std::time_t now = Now();
      if (const TRateDecision d = poster->rfind("reg:", 0) == 0
                                      ? Store->TakeEvent("post", AccessNote().Registration, Options.PostLimit, now)
                                      : TRateDecision{};
          !d.Allowed) {
        SetOutcome(res, "refused");
        TooMany(res, d, now,
                "You have sent " + std::to_string(d.Limit) + " articles in the last " + (d.Daily ? "day" : "hour") +
                    ", the most the gateway takes from one registration. Nothing was cancelled.",
                "post");
        return;
      }
      // A resend of the same cancel carries the same Message-ID, so it is taken once.
      const std::string cancelId = Store->ResendMessageId(Sha256Hex(std::string("cancel") + '\0' + lockName + '\0' + id),
                                                          MakeMessageId(Options.Domain), now, ResendWindowSeconds);
      const TArticle c =
          BuildCancelArticle({id, target->Newsgroups, target->From}, std::time(nullptr), cancelId, CancelLock.Key(lockName, id));
      AccessNote().MessageId = c.MessageId;
      AccessNote().Groups = Join(c.Groups, ",");
      const TPostOutcome o = Backend().Deliver(c);
      if (o.Ok) Store->MarkWithdrawn(id, Now());
      const std::string facts = "<table><tr><th>Cancelled article</th><td>" + HtmlEscape(id) +
                                "</td></tr>\n<tr><th>Cancel message</th><td>" + HtmlEscape(c.MessageId) + "</td></tr></table>\n";
      if (o.Ok) {
        SetOutcome(res, o.AlreadyPosted ? "already-posted" : "posted", c.MessageId);
        Answer(res, 200, "Article cancelled", Para("The article " + id + " was cancelled.", "ok") + facts + Para(o.Detail));
      } else if (o.Unknown) {
        SetOutcome(res, "unknown", c.MessageId);
        Answer(res, 504, StatusTitle(504),
               Para("The cancel was sent whole, but the news server did not confirm it; it may have been taken.", "error") +
                   facts + "<pre>" + HtmlEscape(o.Detail) + "</pre>\n");
      } else {
        SetOutcome(res, "refused");
        Answer(res, o.HttpStatus, StatusTitle(o.HttpStatus),
               Para("The article was not cancelled.", "error") + "<pre>" + HtmlEscape(o.Detail) + "</pre>\n");
      }
    } catch (const EBadRequest& e) {
      SetOutcome(res, "refused");
      Answer(res, e.Status(), WithdrawTitle(e.Status()), Para("Nothing was cancelled: " + e.Message(), "error"));
    }
  }

  // The mail copies once the outcome is known, and what became of them, for the page.
  std::string CopiesSent(const TArticle& a, const TPostOutcome& o, const std::vector<std::string>& copies) const {
    if (copies.empty()) return {};
    const std::string none = "No copies were mailed to " + Join(copies) + ": ";
    if (o.AlreadyPosted) return Para(none + "they went out with the first send of this article.");
    if (!o.Ok) return Para(none + "copies go out only once the article is known to be posted.", "error");
    if (Options.Smtp.Host.empty()) return Para(none + NoMailReason, "error");
    std::vector<std::string> mailed;
    std::string failed;
    for (const auto& r : SendMailCopies(Options.Smtp, copies, MailCopyOf(a.Text, copies))) {
      if (r.Error.empty()) mailed.push_back(r.Address);
      else failed += Para("No copy was mailed to " + r.Address + ": " + r.Error, "error");
    }
    return (mailed.empty() ? std::string() : Para("A copy was mailed to " + Join(mailed) + ".", "ok")) + failed;
  }

  static void Outcome(const TArticle& a, const TPostOutcome& o, const std::string& copies, THttpResponse& res) {
    AccessNote().Outcome = o.AlreadyPosted ? "already-posted" : o.Ok ? "posted" : o.Unknown ? "unknown" : "refused";
    const std::string facts = "<table><tr><th>Message-ID</th><td>" + HtmlEscape(a.MessageId) +
                              "</td></tr>\n<tr><th>Subject</th><td>" + HtmlEscape(a.Subject) + "</td></tr>\n" +
                              ExtraHeaderRows(a) + "</table>\n";
    if (o.AlreadyPosted) {
      Answer(res, 200, "Article already posted",
             Para("Your article was already posted to " + Join(a.Groups) + "; it was not posted a second time.", "ok") +
                 copies + facts + Para(o.Detail));
      SetOutcome(res, "already-posted", a.MessageId);
    } else if (o.Ok) {
      std::string where = Para("Your article was posted to " + Join(o.FiledIn.empty() ? a.Groups : o.FiledIn) + ".", "ok");
      if (!o.NotFiledIn.empty())
        where += Para("The news server did not file it in " + Join(o.NotFiledIn) +
                          ": it does not carry those groups, so the article is not there.",
                      "error");
      Answer(res, 200, "Article posted", where + copies + facts + Para(o.Detail));
      SetOutcome(res, "posted", a.MessageId);
    } else if (o.Unknown) {
      Answer(res, 504, StatusTitle(504),
             Para("The whole article was sent, but the news server did not confirm it, so it may have been posted. Look for "
                  "the Message-ID " + a.MessageId + " in " + Join(a.Groups) + " before you send it again.",
                  "error") +
                 copies +
                 Para("Sending the same article again within " + std::to_string(ResendWindowSeconds / 60) +
                      " minutes uses the same Message-ID, so the news server takes it only once.") +
                 facts + "<pre>" + HtmlEscape(o.Detail) + "</pre>\n");
      SetOutcome(res, "unknown", a.MessageId);
    } else {
      Answer(res, o.HttpStatus, StatusTitle(o.HttpStatus),
             Para("Your article was not posted.", "error") + copies + "<pre>" + HtmlEscape(o.Detail) + "</pre>\n");
      SetOutcome(res, "refused");
    }
  }

  static std::string Join(const std::vector<std::string>& groups, const char* between = ", ") {
    std::string s;
    for (const auto& g : groups) s += (s.empty() ? "" : between) + g;
    return s;
  }

  void TooMany(THttpResponse& res, const TRateDecision& d, std::time_t now, const std::string& why,
               const std::string& what) {
    Metrics.RateLimited(what);
    res.set_header("Retry-After", std::to_string(std::max<std::time_t>(1, d.NextAllowed - now)));
    Answer(res, 429, StatusTitle(429), Para(why, "error") + Para(NextAllowedText(d, now, what)));
  }

  void Index(THttpResponse& res) {
    std::map<std::string, std::vector<const TSpoolEntry*>> byGroup;
    const auto entries = Spool.Newest();
    for (const auto& e : entries) {
      std::size_t pos = 0;
      while (pos <= e.Newsgroups.size()) {
        const auto comma = e.Newsgroups.find(',', pos);
        const std::string g = Trim(std::string_view(e.Newsgroups).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (!g.empty()) byGroup[g].push_back(&e);
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
    }
    std::string body;
    if (Nntp)
      body += Para("Articles go to the news server " + Options.Nntp->Host + ":" + std::to_string(Options.Nntp->Port) +
                   "; the spool below holds none of them.");
    if (byGroup.empty()) body += Para("No articles yet.");
    if (entries.size() == TSpool::kIndexed) body += Para("The newest " + std::to_string(TSpool::kIndexed) + " articles:");
    for (const auto& [group, list] : byGroup) {
      body += "<h2>" + HtmlEscape(group) + "</h2>\n<table>\n";
      for (const TSpoolEntry* e : list)
        body += "<tr><td><a href=\"/article/" + HtmlEscape(e->Name) + "\">" +
                HtmlEscape(e->Subject.empty() ? "(no subject)" : e->Subject) + "</a></td><td>" + HtmlEscape(e->From) +
                "</td><td>" + HtmlEscape(e->Date) + "</td></tr>\n";
      body += "</table>\n";
    }
    Answer(res, 200, "Articles", body);
  }

  void ShowArticle(const std::string& name, THttpResponse& res) {
    const auto text = Spool.Read(name);
    if (!text) {
      Answer(res, 404, StatusTitle(404), Para("There is no such article.", "error") + "<p><a href=\"/\">All articles</a></p>");
      return;
    }
    Answer(res, 200, "Article", "<pre>" + HtmlEscape(ArticleForDisplay(*text)) + "</pre>\n<p><a href=\"/\">All articles</a></p>");
  }
};

TGateway::TGateway(TGatewayOptions options) : F(std::make_unique<TImpl>(std::move(options))) {}

TGateway::~TGateway() { Stop(); }

int TGateway::Start(const std::string& host, int port) {
  if (F->Serving) return F->BoundPort;
  F->BoundPort = F->Server.Bind(host, port);
  F->Hosts = THostCheck(host, F->BoundPort);
  for (const auto& u : F->Options.PublicUrls) F->Hosts.AddPublic(u);
  F->StartMetrics();
  F->Server.Serve();
  F->Serving = true;
  return F->BoundPort;
}

void TGateway::Stop() {
  if (F->MetricsServer) F->MetricsServer->Stop();
  F->Server.Stop();
  F->Serving = false;
}

int TGateway::Port() const { return F->BoundPort; }

int TGateway::MetricsPort() const { return F->MetricsBoundPort; }

const std::string& TGateway::SpoolFolder() const { return F->Spool.Folder(); }
