#include "gateway/Nntp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "support/core/Exceptions.h"
#include "gateway/NntpReplies.h"

namespace {
using TClock = std::chrono::steady_clock;

// Why a conversation broke off; each kind has its own HTTP status.
enum class TBreak { Unreachable, TimedOut, Garbled, Tls };

class ENntpFailure : public Exception {
public:
  ENntpFailure(TBreak kind, std::string message) : Exception(std::move(message)), FKind(kind) {}
  TBreak Kind() const { return FKind; }

private:
  TBreak FKind;
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int HttpStatusFor(TBreak kind) {
  switch (kind) {
    case TBreak::Unreachable: return 503;
    case TBreak::TimedOut: return 504;
    default: return 502;
  }
}

std::string OpenSslError() {
  const unsigned long e = ::ERR_get_error();
  if (e == 0) return "no detail";
  char buf[256];
  ::ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

struct TSslCtxFree {
  void operator()(SSL_CTX* c) const { ::SSL_CTX_free(c); }
};
struct TSslFree {
  void operator()(SSL* s) const { ::SSL_free(s); }
};

class TConnection {
public:
  explicit TConnection(const TNntpTarget& t)
      : FTarget(t), FEnd(TClock::now() + std::chrono::milliseconds(t.TotalTimeoutMs)) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string port = std::to_string(t.Port);
    if (const int rc = ::getaddrinfo(t.Host.c_str(), port.c_str(), &hints, &res); rc != 0)
      throw ENntpFailure(TBreak::Unreachable, "Cannot find the news server " + t.Host + ": " + ::gai_strerror(rc));
    std::string why = "no address";
    for (addrinfo* a = res; a && FFd < 0; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) continue;
      if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, t.ConnectTimeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
            err == 0) {
          FFd = fd;
          break;
        }
        why = err ? std::strerror(err) : "timed out";
      } else {
        why = std::strerror(errno);
      }
      ::close(fd);
    }
    ::freeaddrinfo(res);
    if (FFd < 0)
      throw ENntpFailure(why == "timed out" ? TBreak::TimedOut : TBreak::Unreachable,
                         "Cannot connect to the news server " + t.Host + ":" + port + ": " + why);
  }
  ~TConnection() {
    FSsl.reset();
    if (FFd >= 0) ::close(FFd);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  bool Secure() const { return FSsl != nullptr; }

  // The TLS handshake, with the certificate checked against the CA store and the host name.
  void StartTls() {
    FCtx.reset(::SSL_CTX_new(::TLS_client_method()));
    if (!FCtx) throw ENntpFailure(TBreak::Tls, "Cannot set up TLS: " + OpenSslError());
    ::SSL_CTX_set_min_proto_version(FCtx.get(), TLS1_2_VERSION);
    ::SSL_CTX_set_verify(FCtx.get(), SSL_VERIFY_PEER, nullptr);
    const int loaded = FTarget.CaFile.empty()
                           ? ::SSL_CTX_set_default_verify_paths(FCtx.get())
                           : ::SSL_CTX_load_verify_locations(FCtx.get(), FTarget.CaFile.c_str(), nullptr);
    if (loaded != 1) throw ENntpFailure(TBreak::Tls, "Cannot read the CA certificates " + FTarget.CaFile + ": " + OpenSslError());
    FSsl.reset(::SSL_new(FCtx.get()));
    if (!FSsl) throw ENntpFailure(TBreak::Tls, "Cannot set up TLS: " + OpenSslError());
    ::SSL_set_mode(FSsl.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    in6_addr ip{};
    const bool literal = ::inet_pton(AF_INET, FTarget.Host.c_str(), &ip) == 1 ||
                         ::inet_pton(AF_INET6, FTarget.Host.c_str(), &ip) == 1;
    if (literal) {
      ::X509_VERIFY_PARAM_set1_ip_asc(::SSL_get0_param(FSsl.get()), FTarget.Host.c_str());
    } else {
      ::SSL_set_tlsext_host_name(FSsl.get(), FTarget.Host.c_str());
      ::SSL_set1_host(FSsl.get(), FTarget.Host.c_str());
    }
    ::SSL_set_fd(FSsl.get(), FFd);
    const auto deadline = ReplyDeadline();
    while (true) {
      const int rc = ::SSL_connect(FSsl.get());
      if (rc == 1) break;
      const int err = ::SSL_get_error(FSsl.get(), rc);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
        continue;
      }
      const long verify = ::SSL_get_verify_result(FSsl.get());
      const std::string why = verify != X509_V_OK ? ::X509_verify_cert_error_string(verify) : OpenSslError();
      throw ENntpFailure(TBreak::Tls, "The TLS connection to the news server " + FTarget.Host +
                                          " failed; its certificate was not accepted or TLS broke: " + why);
    }
  }

  void Send(std::string_view data) {
    const auto deadline = ReplyDeadline();
    while (!data.empty()) {
      const std::size_t n = Write(data, deadline);
      data.remove_prefix(n);
    }
  }

  // True once a whole reply line is here, waiting at most `waitMs` for more.
  // Over TLS it says false and the line is waited for when it is asked for.
  bool LineReady(int waitMs) {
    if (FBuf.find("\r\n") != std::string::npos) return true;
    if (FSsl) return false;
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1) return false;
    char buf[4096];
    const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (n <= 0) return true;  // closed or broken: Line says so
    FBuf.append(buf, static_cast<std::size_t>(n));
    return FBuf.find("\r\n") != std::string::npos || FBuf.size() > 64 * 1024;
  }

  // One reply line without its CR LF; the whole line must come within the reply limit.
  std::string Line() {
    const auto deadline = ReplyDeadline();
    while (true) {
      if (const auto eol = FBuf.find("\r\n"); eol != std::string::npos) {
        std::string line = FBuf.substr(0, eol);
        FBuf.erase(0, eol + 2);
        return line;
      }
      if (FBuf.size() > 64 * 1024) throw ENntpFailure(TBreak::Garbled, "The news server sent an overlong line");
      char buf[4096];
      FBuf.append(buf, Read(buf, sizeof buf, deadline));
    }
  }

  // The lines of a multi-line answer, up to its final dot; a longer one than
  // maxOctets is taken for a broken server.
  std::vector<std::string> Block(std::size_t maxOctets = 1 << 20) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (std::string l = Line(); l != "."; l = Line()) {
      if (!l.empty() && l[0] == '.') l.erase(0, 1);
      total += l.size() + 2;
      if (total > maxOctets) throw ENntpFailure(TBreak::Garbled, "The news server sent a longer answer than any article");
      lines.push_back(std::move(l));
    }
    return lines;
  }

  bool TimeLeft(std::chrono::milliseconds need) const { return TClock::now() + need < FEnd; }

private:
  TClock::time_point ReplyDeadline() const {
    return std::min(FEnd, TClock::now() + std::chrono::milliseconds(FTarget.ReplyTimeoutMs));
  }

  void Wait(short events, TClock::time_point deadline) {
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
      if (left <= 0) throw ENntpFailure(TBreak::TimedOut, "The news server did not answer in time");
      pollfd p{FFd, events, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(left) + 1);
      if (rc > 0) return;
      if (rc < 0 && errno != EINTR) throw ENntpFailure(TBreak::Unreachable, "Waiting for the news server failed");
    }
  }

  [[noreturn]] void Broke(const char* what) {
    throw ENntpFailure(TBreak::Unreachable, std::string("The connection to the news server broke: ") + what);
  }

  std::size_t Read(char* buf, std::size_t size, TClock::time_point deadline) {
    while (true) {
      if (FSsl) {
        const int n = ::SSL_read(FSsl.get(), buf, static_cast<int>(size));
        if (n > 0) return static_cast<std::size_t>(n);
        const int err = ::SSL_get_error(FSsl.get(), n);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
          Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
          continue;
        }
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && errno == 0))
          throw ENntpFailure(TBreak::Unreachable, "The news server closed the connection");
        Broke("TLS failure");
      }
      // A reply is mostly still on its way, unless the last read filled the
      // buffer: waiting first saves a recv that would only say so.
      if (!FReadFilled) Wait(POLLIN, deadline);
      const ssize_t n = ::recv(FFd, buf, size, 0);
      FReadFilled = n == static_cast<ssize_t>(size);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n == 0) throw ENntpFailure(TBreak::Unreachable, "The news server closed the connection");
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
      Broke(std::strerror(errno));
    }
  }

  std::size_t Write(std::string_view data, TClock::time_point deadline) {
    while (true) {
      if (FSsl) {
        const int n = ::SSL_write(FSsl.get(), data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        if (n > 0) return static_cast<std::size_t>(n);
        const int err = ::SSL_get_error(FSsl.get(), n);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
          Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
          continue;
        }
        Broke("TLS failure");
      }
      const ssize_t n = ::send(FFd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) { Wait(POLLOUT, deadline); continue; }
      Broke(std::strerror(errno));
    }
  }

  const TNntpTarget& FTarget;
  TClock::time_point FEnd;
  int FFd = -1;
  std::unique_ptr<SSL_CTX, TSslCtxFree> FCtx;
  std::unique_ptr<SSL, TSslFree> FSsl;
  std::string FBuf;
  bool FReadFilled = false;
};

// The reply's code; 0 when the line is not an NNTP reply at all.
int Code(const std::string& line) {
  if (line.size() < 3 || (line.size() > 3 && line[3] != ' ')) return 0;
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return 0;
  const int code = std::stoi(line.substr(0, 3));
  return code >= kNntpFirstReply && code < kNntpPastLastReply ? code : 0;
}

TPostOutcome Outcome(bool ok, int status, std::string detail) {
  TPostOutcome o;
  o.Ok = ok;
  o.HttpStatus = status;
  o.Detail = std::move(detail);
  return o;
}

// "441 435 Duplicate" or "441 Duplicate article"; never "441 Duplicate "Subject" header",
// which refuses a faulty article and must not read as posted.
bool IsDuplicate(const std::string& line) {
  const std::string text = line.size() > 4 ? Lower(line.substr(4)) : std::string();
  return Code(line) == kNntpPostingFailed && text.find("header") == std::string::npos &&
         (text.rfind(std::to_string(kNntpDuplicateArticle), 0) == 0 || text.rfind("duplicate", 0) == 0);
}

TPostOutcome Refused(const std::string& line) {
  return Outcome(false, StatusForRefusal(line), "The news server refused the article: " + line);
}

// The groups a Xref header names: "host group:number group:number".
std::vector<std::string> XrefGroups(const std::vector<std::string>& head) {
  std::string xref;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i].size() < 5 || ::strncasecmp(head[i].c_str(), "Xref:", 5) != 0) continue;
    xref = head[i].substr(5);
    for (std::size_t j = i + 1; j < head.size() && !head[j].empty() && (head[j][0] == ' ' || head[j][0] == '\t'); ++j)
      xref += " " + head[j];
    break;
  }
  std::vector<std::string> groups;
  std::size_t pos = 0;
  bool host = true;
  while (pos < xref.size()) {
    const auto start = xref.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    auto end = xref.find_first_of(" \t", start);
    if (end == std::string::npos) end = xref.size();
    const std::string token = xref.substr(start, end - start);
    if (!host && token.find(':') != std::string::npos) groups.push_back(token.substr(0, token.rfind(':')));
    host = false;
    pos = end;
  }
  return groups;
}

// Where the server filed a crosspost; empty when it would not say in time.
std::vector<std::string> FiledGroups(TConnection& c, const std::string& messageId) {
  using namespace std::chrono_literals;
  // The server files the article a moment after it said 240.
  for (int attempt = 0; attempt < 20 && c.TimeLeft(1s); ++attempt) {
    c.Send("HEAD " + messageId + "\r\n");
    const std::string line = c.Line();
    if (Code(line) == kNntpHeadFollows) return XrefGroups(c.Block());
    if (Code(line) != kNntpNoSuchArticleId) return {};
    std::this_thread::sleep_for(100ms);
  }
  return {};
}
}  // namespace

int StatusForRefusal(const std::string& line) {
  switch (const int code = Code(line)) {
    case kNntpServiceUnavailable:
    case kNntpInternalFault:
    case kNntpPostingNotPermitted:
    case kNntpAuthRequired:
    case kNntpAuthFailed:
    case kNntpAuthOutOfSequence:
    case kNntpEncryptionRequired:
    case kNntpAccessDenied:
    case kNntpTlsNotPossible:
      return 503;
    case kNntpPostingFailed: {
      const std::string text = Lower(line);
      for (const char* big : {"too large", "too big", "bigger", "too long", "size"})
        if (text.find(big) != std::string::npos) return 413;
      return 400;
    }
    default:
      return code == 0 ? 502 : (code >= kNntpFirstTemporaryFailure && code < kNntpFirstPermanentFailure ? 503 : 502);
  }
}

std::string DotStuff(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64 + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lineStart && text[i] == '.') out += '.';
    out += text[i];
    lineStart = text[i] == '\n';
  }
  if (!out.empty() && !(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)) out += "\r\n";
  out += ".\r\n";
  return out;
}

namespace {
// The greeting, then MODE READER asked: the outcome of a refusal, none when
// the reply to MODE READER is on its way.
std::optional<TPostOutcome> Greeted(TConnection& c) {
  const std::string line = c.Line();
  if (Code(line) != kNntpPostingAllowed && Code(line) != kNntpPostingProhibited) return Refused(line);
  c.Send("MODE READER\r\n");
  return std::nullopt;
}

// The reply to MODE READER, then STARTTLS and AUTHINFO as the target asks;
// the outcome of a refusal, none when the server is ready for commands.
std::optional<TPostOutcome> Ready(TConnection& c, const TNntpTarget& target) {
  std::string line = c.Line();
  if (Code(line) != kNntpPostingAllowed && Code(line) != kNntpPostingProhibited) return Refused(line);
  if (target.StartTls) {
    // After MODE READER: a server that hands readers on does TLS only in reader mode.
    c.Send("STARTTLS\r\n");
    line = c.Line();
    if (Code(line) != kNntpContinueWithTls)
      return Outcome(false, 503, "The news server does not offer TLS (STARTTLS), so nothing was sent: " + line);
    c.StartTls();
  }
  if (!target.User.empty()) {
    if (!c.Secure() && !target.AllowPlainAuth)
      return Outcome(false, 503,
                     "The gateway does not send the news server login over a connection without TLS "
                     "(use nntps://, --starttls or --allow-plain-auth)");
    c.Send("AUTHINFO USER " + target.User + "\r\n");
    line = c.Line();
    if (Code(line) == kNntpPasswordRequired) {
      c.Send("AUTHINFO PASS " + target.Pass + "\r\n");
      line = c.Line();
    }
    if (Code(line) != kNntpAuthAccepted) return Refused(line);
  }
  return std::nullopt;
}

std::optional<TPostOutcome> Begin(TConnection& c, const TNntpTarget& target) {
  if (target.Tls) c.StartTls();
  if (auto refused = Greeted(c)) return refused;
  return Ready(c, target);
}

void Quit(TConnection& c) {
  try {
    c.Send("QUIT\r\n");
  } catch (const Exception&) {
    // what was asked is known already
  }
}

// A failure before the article left is only that: nothing was sent.
TPostOutcome Failed(const ENntpFailure& e) { return Outcome(false, HttpStatusFor(e.Kind()), e.Message()); }

// The opening goes on between the gateway's other steps as far as the server
// has answered: a server that starts its reader at the connection (INN for a
// host it does not feed from) is slow to greet, one that starts it at MODE
// READER (INN for a peer) is slow to answer that.
class TNntpDelivery final : public TDelivery {
  static constexpr int kPromptGreetingMs = 2;

public:
  explicit TNntpDelivery(const TNntpTarget& target) : FTarget(target) {
    Step([this] {
      FConnection.emplace(FTarget);
      if (FTarget.Tls) FConnection->StartTls();
      // A server that greets at once starts its reader at MODE READER: that
      // is asked now, to run while the gateway writes its store.
      if (FConnection->LineReady(kPromptGreetingMs)) Greet();
    });
  }
  ~TNntpDelivery() override {
    if (FConnection) Quit(*FConnection);
  }
  TNntpDelivery(const TNntpDelivery&) = delete;
  TNntpDelivery& operator=(const TNntpDelivery&) = delete;

  void Advance() override {
    if (!FGreeted && !FEnded) Step([this] {
      if (FConnection->LineReady(0)) Greet();
    });
  }

  TPostOutcome Deliver(const TArticle& article, const std::function<void()>& sent) override {
    if (!FGreeted && !FEnded) Step([this] { Greet(); });
    if (FEnded) return *FEnded;
    TConnection& c = *FConnection;
    bool sentWhole = false;
    try {
      if (auto refused = Ready(c, FTarget)) return *refused;
      c.Send("POST\r\n");
      std::string line = c.Line();
      if (Code(line) != kNntpSendArticle) return Refused(line);
      c.Send(DotStuff(article.Text));
      sentWhole = true;
      if (sent) sent();  // while the server files the article
      line = c.Line();
      TPostOutcome o;
      if (Code(line) == kNntpArticlePosted) {
        o = Outcome(true, 200, "Accepted by the news server: " + line);
        if (article.Groups.size() > 1) {
          try {
            const auto filed = FiledGroups(c, article.MessageId);
            if (!filed.empty())
              for (const auto& g : article.Groups)
                (std::find(filed.begin(), filed.end(), g) != filed.end() ? o.FiledIn : o.NotFiledIn).push_back(g);
            if (o.NotFiledIn.empty()) o.FiledIn.clear();
          } catch (const ENntpFailure&) {
            // posted all the same; only where it went is not known
          }
        }
      } else if (IsDuplicate(line)) {
        o = Outcome(true, 200, "The news server has this article already: " + line);
        o.AlreadyPosted = true;
      } else {
        o = Refused(line);
      }
      return o;
    } catch (const ENntpFailure& e) {
      FConnection.reset();  // broken: nothing more is said on it
      TPostOutcome o = Failed(e);
      if (sentWhole) {
        // The server has the whole article and may well have taken it.
        o.Unknown = true;
        o.HttpStatus = 504;
      }
      return o;
    }
  }

private:
  // A step of the opening; a failure or refusal ends the delivery, and the
  // connection with it.
  template <class F>
  void Step(F step) {
    try {
      step();
    } catch (const ENntpFailure& e) {
      FEnded = Failed(e);
    }
    if (FEnded) FConnection.reset();
  }

  void Greet() {
    FEnded = Greeted(*FConnection);
    FGreeted = true;
  }

  const TNntpTarget& FTarget;
  std::optional<TConnection> FConnection;
  bool FGreeted = false;               // MODE READER is asked
  std::optional<TPostOutcome> FEnded;  // set when the opening failed or was refused
};
}  // namespace

std::unique_ptr<TDelivery> TNntpBackend::BeginDelivery() { return std::make_unique<TNntpDelivery>(FTarget); }

TPostOutcome TNntpBackend::Deliver(const TArticle& article) { return TNntpDelivery(FTarget).Deliver(article, {}); }

TFetchOutcome TNntpBackend::Fetch(const std::string& messageId) {
  TFetchOutcome o;
  const auto failed = [&o](int status, std::string detail) {
    o.HttpStatus = status;
    o.Detail = std::move(detail);
    return o;
  };
  try {
    TConnection c(FTarget);
    if (auto refused = Begin(c, FTarget)) return failed(refused->HttpStatus, refused->Detail);
    c.Send("ARTICLE " + messageId + "\r\n");
    const std::string line = c.Line();
    if (Code(line) == kNntpNoSuchArticleId) return failed(404, "The news server has no article " + messageId);
    if (Code(line) != kNntpArticleFollows) return failed(StatusForRefusal(line), "The news server would not give the article: " + line);
    for (const std::string& l : c.Block(kMaxFetchedOctets)) o.Text += l + "\r\n";
    o.Found = true;
    Quit(c);
    return o;
  } catch (const ENntpFailure& e) {
    return failed(HttpStatusFor(e.Kind()), e.Message());
  }
}

std::string TNntpBackend::Unreachable(int withinMs) const {
  TNntpTarget t = FTarget;
  t.ConnectTimeoutMs = t.ReplyTimeoutMs = t.TotalTimeoutMs = withinMs;
  try {
    TConnection c(t);
    if (t.Tls) c.StartTls();
    const std::string line = c.Line();
    if (Code(line) != kNntpPostingAllowed && Code(line) != kNntpPostingProhibited)
      return "the news server greets with \"" + line.substr(0, 200) + "\"";
    c.Send("QUIT\r\n");
    return {};
  } catch (const Exception& e) {
    return e.Message();
  }
}
