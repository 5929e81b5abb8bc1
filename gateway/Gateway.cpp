#include "gateway/Gateway.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "gateway/AccessLog.h"
#include "gateway/Article.h"
#include "gateway/ExtraHeaders.h"
#include "gateway/FormData.h"
#include "gateway/HeaderText.h"
#include "gateway/HostCheck.h"
#include "gateway/Html.h"
#include "gateway/HttpServer.h"
#include "gateway/Random.h"
#include "gateway/Registrations.h"
#include "gateway/Spool.h"
#include "support/core/ListenSocket.h"
#include "support/core/MessageId.h"
#include "support/core/StrUtils.h"

namespace {
const char* HtmlType = "text/html; charset=utf-8";

void Answer(httplib::Response& res, int status, std::string_view title, const std::string& body) {
  res.status = status;
  res.set_content(RenderPage(title, body), HtmlType);
}

std::string Para(std::string_view text, const char* cls = nullptr) {
  return std::string(cls ? "<p class=\"" + std::string(cls) + "\">" : "<p>") + HtmlEscape(text) + "</p>\n";
}

std::string StatusTitle(int status) {
  switch (status) {
    case 400: return "Bad request";
    case 403: return "Not registered";
    case 404: return "Not found";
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

std::vector<std::string> CookieValues(const httplib::Request& req, std::string_view name) {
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

std::string CookieExpiry(std::time_t when) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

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

// What httplib leaves to its handlers: a head that is malformed or ambiguous
// about where the body ends is refused before anything reads the body.
std::optional<TRefusal> MalformedHead(const httplib::Request& req) {
  if (THttpServer::HeaderLineMalformed()) return TRefusal{400, StatusTitle(400), "A header line of the request has no colon."};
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
std::optional<TRefusal> ForeignRequest(const httplib::Request& req, const THostCheck& hosts) {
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

// Message-IDs of recent sends by their form, so that a resend after an
// unclear outcome carries the same Message-ID and a server takes it once.
class TRecentSends {
public:
  std::string MessageIdFor(const std::string& key, const std::string& domain) {
    const std::time_t now = std::time(nullptr);
    std::lock_guard lock(FLock);
    if (const auto it = FSends.find(key); it != FSends.end() && now - it->second.When < ResendWindowSeconds)
      return it->second.MessageId;
    if (FSends.size() >= MaxKept) std::erase_if(FSends, [&](const auto& s) { return now - s.second.When >= ResendWindowSeconds; });
    if (FSends.size() >= MaxKept) FSends.erase(FSends.begin());
    std::string id = MakeMessageId(domain);
    FSends[key] = {id, now};
    return id;
  }

private:
  static constexpr std::size_t MaxKept = 10000;
  struct TSend {
    std::string MessageId;
    std::time_t When;
  };
  std::mutex FLock;
  std::map<std::string, TSend> FSends;
};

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
  TRegistrations Registrations;
  std::unique_ptr<TNntpBackend> Nntp;
  THttpServer Server;
  THostCheck Hosts;  // set when bound
  std::thread Thread;
  int BoundPort = 0;
  std::atomic<bool> Ended{false};
  TRecentSends Recent;
  TRateLimiter PostLimiter{Options.PostLimit, Spool.Folder() + "/post-counts", Now()};
  TRateLimiter SignUpLimiter{{Options.SignUpsPerHour, 0}};

  explicit TImpl(TGatewayOptions o)
      : Options(std::move(o)),
        Spool(Options.SpoolFolder.empty() ? DefaultSpoolFolder() : Options.SpoolFolder),
        Registrations(Spool.Folder() + "/registrations"),
        Server(Options.Limits) {
    if (Options.Domain.empty()) Options.Domain = MessageIdDomain();
    if (Options.Domain.empty()) Options.Domain = FallbackMessageIdDomain;
    if (Options.Nntp) Nntp = std::make_unique<TNntpBackend>(*Options.Nntp);
    Routes();
  }

  std::time_t Now() const { return Options.Clock ? Options.Clock() : std::time(nullptr); }

  TArticleBackend& Backend() { return Nntp ? static_cast<TArticleBackend&>(*Nntp) : Spool; }

  // Who posts: the registration cookie's value, or the client's address
  // when no registration is asked for; none when not registered.
  std::optional<std::string> Poster(const httplib::Request& req) const {
    if (!Options.Registration) return "addr:" + req.remote_addr;
    for (const auto& v : CookieValues(req, RegistrationCookie))
      if (Registrations.IsKnown(v)) return "reg:" + v;
    return std::nullopt;
  }

  void Routes() {
    Server.set_payload_max_length(16 * MaxRequestBody);  // ReadBody enforces the real limit
    Server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      auto refusal = MalformedHead(req);
      if (!refusal) refusal = ForeignRequest(req, Hosts);
      if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
      Answer(res, refusal->Status, refusal->Title, Para(refusal->Text, "error"));
      return httplib::Server::HandlerResponse::Handled;
    });
    // Every answer carries a page the composer can show, httplib's own refusals too.
    // After an error the connection ends: a body left unread is no request.
    Server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.get_header_value("Connection") != "close") res.set_header("Connection", "close");
      if (res.status == 400 && THttpServer::ReadTimedOut()) res.status = 408;  // httplib's word for a head cut short
      if (!res.body.empty()) return;
      std::string text = "The request could not be handled.";
      if (res.status == 404) text = "There is no such page here.";
      if (res.status == 408) text = "The request took too long to arrive. Nothing was posted.";
      if (res.status == 413) text = "The request is larger than the gateway takes (1 MiB).";
      if (res.status == 415) text = "The gateway takes forms as application/x-www-form-urlencoded only.";
      if (res.status == 400) text = "The request is malformed.";
      Answer(res, res.status, StatusTitle(res.status), Para(text, "error") + "<p><a href=\"/\">Back to the spool</a></p>");
    });
    Server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
      std::string what = "unknown failure";
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      Answer(res, 500, StatusTitle(500), Para("The gateway failed: " + what, "error"));
    });

    Server.Get("/rg_enter.xp", [](const httplib::Request&, httplib::Response& res) {
      Answer(res, 200, "Register with Corvalen",
             "<p>Register once to post through this gateway. The gateway remembers you with a cookie.</p>\n" +
                 std::string(SignUpForm));
    });
    // Bodies are read through a content reader: httplib's plain handlers refuse
    // url-encoded forms above 8 KiB, far below what a post may carry.
    Server.Post("/rg_enter.xp", [this](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
      if (const auto body = ReadBody(req, reader, res)) SignUp(req, *body, res);
    });
    Server.Post("/post.xp", [this](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
      if (const auto body = ReadBody(req, reader, res)) Post(req, *body, res);
    });
    Server.Get("/article.xp", [this](const httplib::Request& req, httplib::Response& res) { ServeArticle(req, res); });
    Server.Get("/", [this](const httplib::Request&, httplib::Response& res) { Index(res); });
    Server.Get(R"(/article/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      ShowArticle(req.matches[1].str(), res);
    });
    // Every answer, refusals of malformed requests too, once its status is known.
    Server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      TAccessNote note = TakeAccessNote();
      if (Options.AccessLog)
        Options.AccessLog(AccessLogLine({Now(), req.remote_addr, req.method, req.path, res.status, std::move(note)}));
    });
  }

  // The whole body, or none with an error answer (the error handler adds the
  // page): over the limit (413), not a url-encoded form (415), or cut short by
  // the client or a time limit (400, 408), which is never acted on. A body
  // somewhat over the limit is still read and dropped, so the client, which
  // sends it whole before it reads, gets to see the page.
  static std::optional<std::string> ReadBody(const httplib::Request& req, const httplib::ContentReader& reader,
                                             httplib::Response& res) {
    constexpr std::size_t drainLimit = 16 * MaxRequestBody;
    const std::string type = req.get_header_value("Content-Type");
    if (const std::string t = AsciiLower(Trim(type.substr(0, type.find(';'))));
        !t.empty() && t != "application/x-www-form-urlencoded") {
      res.status = 415;
      return std::nullopt;
    }
    const std::string length = req.get_header_value("Content-Length");  // digits only, or none
    if (length.size() > 12 || (!length.empty() && std::stoull(length) > drainLimit)) {
      res.status = 413;
      return std::nullopt;
    }
    std::string body;
    std::size_t total = 0;
    const bool whole = reader([&](const char* data, std::size_t n) {
      total += n;
      if (total <= MaxRequestBody) body.append(data, n);
      return total <= drainLimit;
    });
    if (total > MaxRequestBody) {
      res.status = 413;
      return std::nullopt;
    }
    if (!whole || (!length.empty() && total != std::stoull(length))) {
      if (THttpServer::ReadTimedOut()) {
        res.status = 408;
      } else {
        Answer(res, 400, StatusTitle(400), Para("The request ended before its body was complete. Nothing was posted.", "error"));
      }
      return std::nullopt;
    }
    return body;
  }

  void SignUp(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    try {
      const TFormFields form = ParseForm(body);
      const std::string name = Trim(Field(form, "name"));
      const std::string email = Trim(Field(form, "email"));
      CheckText("The name", name, 200);
      CheckText("The e-mail address", email, 200);
      if (name.empty() || email.empty()) throw EBadRequest(400, "Both the name and the e-mail address are needed");
      // Each sign-up is a new cookie with a posting limit of its own.
      const std::time_t now = Now();
      if (const TRateDecision d = SignUpLimiter.Take(ClientAddressKey(req.remote_addr), now); !d.Allowed) {
        TooMany(res, d, now,
                "This address has signed up " + std::to_string(d.Limit) +
                    " times in the last hour, the most the gateway takes. Nobody was registered.",
                "sign-up");
        return;
      }
      const std::string value = Registrations.Register();
      AccessNote().Registration = TRegistrations::Hash(value);
      res.set_header("Set-Cookie", std::string(RegistrationCookie) + "=" + value + "; Max-Age=" +
                                       std::to_string(RegistrationSeconds) +
                                       "; Expires=" + CookieExpiry(std::time(nullptr) + RegistrationSeconds) +
                                       "; Path=/; HttpOnly; SameSite=Lax");
      Answer(res, 200, "Registered",
             Para("Thank you, " + name + ". You are registered and can post now.", "ok") +
                 "<p><a href=\"/\">The articles posted here</a></p>");
    } catch (const EBadRequest& e) {
      Answer(res, e.Status(), StatusTitle(e.Status()), Para(e.Message(), "error") + SignUpForm);
    }
  }

  static void NotRegistered(httplib::Response& res, const char* outcome, const char* then) {
    Answer(res, 403, StatusTitle(403),
           Para(std::string("You are not registered here yet, or your registration cookie is lost. ") + outcome, "error") +
               "<p><a href=\"/rg_enter.xp\">Register now</a>, then " + then + " again.</p>");
  }

  // An article by its Message-ID, for a followup: whoever may post may read.
  void ServeArticle(const httplib::Request& req, httplib::Response& res) {
    const auto poster = Poster(req);
    if (!poster) {
      NotRegistered(res, "No article is shown.", "ask for it");
      return;
    }
    if (poster->rfind("reg:", 0) == 0) AccessNote().Registration = TRegistrations::Hash(poster->substr(4));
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

  void Post(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    const auto poster = Poster(req);
    if (!poster) {
      NotRegistered(res, "Nothing was posted.", "send the article");
      return;
    }
    const bool registered = poster->rfind("reg:", 0) == 0;
    if (registered) AccessNote().Registration = TRegistrations::Hash(poster->substr(4));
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
      const std::string key = Sha256Hex(*poster + '\0' + f.From + '\0' + f.Newsgroups + '\0' + f.Subject + '\0' +
                                        f.Organization + '\0' + f.Body + '\0' + f.ReplyTo + '\0' + f.OtherHeaders);
      const std::string id = preview ? MakeMessageId(Options.Domain) : Recent.MessageIdFor(key, Options.Domain);
      const TArticle a = BuildArticle(f, std::time(nullptr), id);
      AccessNote().Groups = Join(a.Groups, ",");
      if (!Nntp) CheckLocalPosting(a, Options.MaxArticleOctets);
      if (preview) {
        std::string page = "<p>This is the article as it would be posted. The Message-ID and the Date are given when it is "
                           "sent.</p>\n<pre>" + HtmlEscape(PreviewText(a.Text)) + "</pre>\n";
        if (!a.ExtraHeaders.empty()) page += "<p>Headers added to it:</p>\n<table>" + ExtraHeaderRows(a) + "</table>\n";
        if (!copies.empty())
          page += Options.Smtp.Host.empty()
                      ? Para("No copies will be mailed to " + Join(copies) + ": " + NoMailReason, "error")
                      : Para("Once it is posted, a copy goes by mail to " + Join(copies) + ".");
        Answer(res, 200, "Preview", page);
        return;
      }
      // What reaches the back end counts, whatever it answers: the limit is
      // there to spare the news server.
      const std::time_t now = Now();
      if (const TRateDecision d = registered ? PostLimiter.Take(AccessNote().Registration, now) : TRateDecision{};
          !d.Allowed) {
        TooMany(res, d, now,
                "You have sent " + std::to_string(d.Limit) + " articles in the last " + (d.Daily ? "day" : "hour") +
                    ", the most the gateway takes from one registration. This one was not posted.",
                "post");
        return;
      }
      AccessNote().MessageId = a.MessageId;
      const TPostOutcome o = Backend().Deliver(a);
      Outcome(a, o, CopiesSent(a, o, copies), res);
    } catch (const EBadRequest& e) {
      Answer(res, e.Status(), StatusTitle(e.Status()),
             Para("Your article was not posted: " + e.Message(), "error"));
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

  static void Outcome(const TArticle& a, const TPostOutcome& o, const std::string& copies, httplib::Response& res) {
    const std::string facts = "<table><tr><th>Message-ID</th><td>" + HtmlEscape(a.MessageId) +
                              "</td></tr>\n<tr><th>Subject</th><td>" + HtmlEscape(a.Subject) + "</td></tr>\n" +
                              ExtraHeaderRows(a) + "</table>\n";
    if (o.AlreadyPosted) {
      Answer(res, 200, "Article already posted",
             Para("Your article was already posted to " + Join(a.Groups) + "; it was not posted a second time.", "ok") +
                 copies + facts + Para(o.Detail));
    } else if (o.Ok) {
      std::string where = Para("Your article was posted to " + Join(o.FiledIn.empty() ? a.Groups : o.FiledIn) + ".", "ok");
      if (!o.NotFiledIn.empty())
        where += Para("The news server did not file it in " + Join(o.NotFiledIn) +
                          ": it does not carry those groups, so the article is not there.",
                      "error");
      Answer(res, 200, "Article posted", where + copies + facts + Para(o.Detail));
    } else if (o.Unknown) {
      Answer(res, 504, StatusTitle(504),
             Para("The whole article was sent, but the news server did not confirm it, so it may have been posted. Look for "
                  "the Message-ID " + a.MessageId + " in " + Join(a.Groups) + " before you send it again.",
                  "error") +
                 copies +
                 Para("Sending the same article again within " + std::to_string(ResendWindowSeconds / 60) +
                      " minutes uses the same Message-ID, so the news server takes it only once.") +
                 facts + "<pre>" + HtmlEscape(o.Detail) + "</pre>\n");
    } else {
      Answer(res, o.HttpStatus, StatusTitle(o.HttpStatus),
             Para("Your article was not posted.", "error") + copies + "<pre>" + HtmlEscape(o.Detail) + "</pre>\n");
    }
  }

  static std::string Join(const std::vector<std::string>& groups, const char* between = ", ") {
    std::string s;
    for (const auto& g : groups) s += (s.empty() ? "" : between) + g;
    return s;
  }

  static void TooMany(httplib::Response& res, const TRateDecision& d, std::time_t now, const std::string& why,
                      const std::string& what) {
    res.set_header("Retry-After", std::to_string(std::max<std::time_t>(1, d.NextAllowed - now)));
    Answer(res, 429, StatusTitle(429), Para(why, "error") + Para(NextAllowedText(d, now, what)));
  }

  void Index(httplib::Response& res) {
    std::map<std::string, std::vector<const TSpoolEntry*>> byGroup;
    const auto entries = Spool.List();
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

  void ShowArticle(const std::string& name, httplib::Response& res) {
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
  if (F->Thread.joinable()) return F->BoundPort;
  F->Server.set_socket_options(ExclusiveListenSocket);
  if (port == 0) {
    F->BoundPort = F->Server.bind_to_any_port(host);
  } else {
    F->BoundPort = F->Server.bind_to_port(host, port) ? port : -1;
  }
  if (F->BoundPort <= 0) throw EOSError("Cannot listen on " + host + ":" + std::to_string(port));
  F->Server.WidenListenQueue();
  F->Hosts = THostCheck(host, F->BoundPort);
  F->Ended = false;
  F->Thread = std::thread([this] {
    F->Server.listen_after_bind();
    F->Ended = true;
  });
  // stop() only takes effect once the accept loop runs.
  while (!F->Server.is_running() && !F->Ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return F->BoundPort;
}

void TGateway::Stop() {
  if (!F->Thread.joinable()) return;
  F->Server.stop();
  F->Thread.join();
}

int TGateway::Port() const { return F->BoundPort; }

const std::string& TGateway::SpoolFolder() const { return F->Spool.Folder(); }
