#include "transport/ServiceConnection.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>

#include "transport/CookieJar.h"
#include "transport/CurlLibrary.h"
#include "transport/NetworkErrors.h"
#include "settings/ProgramConfig.h"
#include "settings/ServiceHost.h"
#include "settings/SystemProxy.h"
#include "support/core/MiscUtils.h"
#include "support/core/Texts.h"

std::string InetUserAgent = "Inet wrapper";
TInetStatusEvent InetStatusHandler;
TInetProgressEvent InetProgressHandler;
TInetStopCheck InetStopCheck;
TInetTimeouts InetTimeouts;
int InetSendBufferBytes = 0;

namespace {

constexpr std::size_t kPiece = 4096;
// How long one wait for the network may last before the stop check is asked
// again; it bounds how late a stop takes effect.
constexpr int kPollMs = 50;
// Redirects of one post followed before it fails; a loop ends here.
constexpr long kMaxRedirects = 5;
const char* const kFormHeader = "Content-type: application/x-www-form-urlencoded";

struct TEasyFree {
  void operator()(CURL* h) const { Curl().EasyCleanup(h); }
};
struct TMultiFree {
  void operator()(CURLM* h) const { Curl().MultiCleanup(h); }
};
struct TSlistFree {
  void operator()(curl_slist* l) const { Curl().SlistFreeAll(l); }
};

// One post: what libcurl has delivered of the answer and how the transfer ended.
struct TRequest {
  std::string Body;
  std::unique_ptr<curl_slist, TSlistFree> Headers;
  std::string Pending;  // arrived, not yet read from Offset on
  std::size_t Offset = 0;
  bool HeadersDone = false;
  bool Finished = false;
  CURLcode Result = CURLE_OK;
  long OsErrno = 0;
  CURL* Easy = nullptr;
  // Stall watch: when a byte last moved either way.
  curl_off_t Moved = -1;
  std::chrono::steady_clock::time_point LastMove = std::chrono::steady_clock::now();
  bool Stalled = false;
  bool CookiesSet = false;  // an answer carried Set-Cookie
  bool Redirect = false;    // the header block being read names a Location
  TTransferCookies Cookies;
  // An answer larger than this is not taken in: it would fill the memory.
  std::size_t AnswerLimit = 0;
  std::size_t Received = 0;
  bool TooLarge = false;

  std::size_t Available() const { return Pending.size() - Offset; }
};

struct TState {
  std::unique_ptr<CURL, TEasyFree> Root;            // agent and proxy choice
  std::unique_ptr<CURLM, TMultiFree> Connection;    // its connection cache
  std::unique_ptr<TRequest> Request;
  bool Attached = false;  // Request's transfer is in Connection
  std::uint8_t OpenMode = 0;
  std::string OpenProxy;
};

// Kept for the life of the process: a worker may still be ending while
// static objects are destroyed.
TState& State() {
  static TState* state = new TState;
  return *state;
}

[[noreturn]] void Fail(std::uint32_t code) {
  SetInetLastError(code);
  RaiseInetError();
}

void Report(const std::string& text) {
  if (!InetStatusHandler) return;
  bool stop = false;
  InetStatusHandler(text, stop);
  if (stop) throw EAbort();
}

// True when the handler says stop.
bool Progress(std::int64_t done, std::int64_t total) {
  if (!InetProgressHandler) return false;
  while (total > std::numeric_limits<std::int32_t>::max()) {
    done /= 1024;
    total /= 1024;
  }
  bool stop = false;
  InetProgressHandler(static_cast<std::int32_t>(done), static_cast<std::int32_t>(total), stop);
  return stop;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<TRequest*>(user);
  const std::size_t n = size * count;
  if (n > 11 && ::strncasecmp(data, "set-cookie:", 11) == 0) r->CookiesSet = true;
  if (n > 9 && ::strncasecmp(data, "location:", 9) == 0) r->Redirect = true;
  // The blank line ends a header block. Interim (1xx) blocks are not the
  // answer's, and neither is a redirect, which libcurl follows.
  if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
    long code = 0;
    Curl().EasyGetinfo(r->Easy, CURLINFO_RESPONSE_CODE, &code);
    const bool redirect = code >= 300 && code < 400 && r->Redirect;
    r->Redirect = false;
    if (code >= 200 && !redirect) {
      r->HeadersDone = true;
      // An answer that says it is too large is refused before any of it comes.
      curl_off_t length = -1;
      Curl().EasyGetinfo(r->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0 && static_cast<std::size_t>(length) > r->AnswerLimit) {
        r->TooLarge = true;
        return CURL_WRITEFUNC_ERROR;
      }
    }
  }
  return n;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<TRequest*>(user);
  const std::size_t n = size * count;
  r->Received += n;
  if (r->Received > r->AnswerLimit) {
    r->TooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (r->Offset > 0 && r->Offset >= r->Pending.size() / 2) {
    r->Pending.erase(0, r->Offset);
    r->Offset = 0;
  }
  r->Pending.append(data, n);
  return n;
}

// libcurl asks this during every step of a transfer, also while it waits.
// libcurl's own low-speed check averages over several seconds, which would
// stretch the stall time; this one counts from the last byte moved.
int OnTransferProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* r = static_cast<TRequest*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (dlnow + ulnow != r->Moved) {
    r->Moved = dlnow + ulnow;
    r->LastMove = now;
  } else if (now - r->LastMove >= std::chrono::seconds(InetTimeouts.StallSeconds)) {
    r->Stalled = true;
    return 1;
  }
  return InetStopCheck && InetStopCheck() ? 1 : 0;
}

int OnSocket(void*, curl_socket_t fd, curlsocktype) {
  const int size = InetSendBufferBytes;
  if (size > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  return CURL_SOCKOPT_OK;
}

// One non-blocking step of the transfer.
void Step(TState& s) {
  TRequest& r = *s.Request;
  int running = 0;
  if (Curl().MultiPerform(s.Connection.get(), &running) != CURLM_OK) {
    r.Finished = true;
    r.Result = CURLE_OUT_OF_MEMORY;
    return;
  }
  int left = 0;
  while (CURLMsg* m = Curl().MultiInfoRead(s.Connection.get(), &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    r.Finished = true;
    r.Result = m->data.result;
    Curl().EasyGetinfo(r.Easy, CURLINFO_OS_ERRNO, &r.OsErrno);
  }
}

// Runs the transfer until `enough` holds or it ends, sleeping on its sockets.
template <class F>
void Drive(TState& s, F enough) {
  for (;;) {
    Step(s);
    if (enough() || s.Request->Finished) return;
    Curl().MultiPoll(s.Connection.get(), nullptr, 0, kPollMs, nullptr);
  }
}

// What the answers of a request set or deleted goes back into the jar.
void MergeCookies(CURL* h, TRequest& r) {
  curl_slist* list = nullptr;
  if (Curl().EasyGetinfo(h, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
  const std::unique_ptr<curl_slist, TSlistFree> owned(list);
  std::vector<std::string> lines;
  for (curl_slist* l = list; l; l = l->next) lines.emplace_back(l->data);
  r.Cookies.MergeBack(lines);
}

void CloseRequest(TState& s) {
  if (!s.Request) return;
  CURL* h = s.Root.get();
  if (s.Attached) Curl().MultiRemoveHandle(s.Connection.get(), h);
  s.Attached = false;
  if (s.Request->CookiesSet) MergeCookies(h, *s.Request);
  SetOption(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  SetOption(h, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  s.Request.reset();
}

void CloseAll(TState& s) {
  CloseRequest(s);
  s.Connection.reset();
  s.Root.reset();
}

CURL* MakeRoot(std::uint8_t mode, const std::string& proxy) {
  CURL* h = Curl().EasyInit();
  if (!h) return nullptr;
  SetOption(h, CURLOPT_USERAGENT, InetUserAgent.c_str());
  // Never the environment's proxy variables: mode 0 is direct, mode 1 the
  // named proxy for every host, mode 2 asks the desktop's settings per post.
  SetOption(h, CURLOPT_PROXY, mode == 1 ? proxy.c_str() : "");
  SetOption(h, CURLOPT_NOPROXY, "");
  SetOption(h, CURLOPT_NOSIGNAL, 1L);
  // A stopped request must not wait for a name lookup to finish: the
  // resolver thread is left to end on its own.
  SetOption(h, CURLOPT_QUICK_EXIT, 1L);
  SetOption(h, CURLOPT_CONNECTTIMEOUT, InetTimeouts.ConnectSeconds);
  SetOption(h, CURLOPT_TCP_KEEPALIVE, 1L);
  SetOption(h, CURLOPT_SOCKOPTFUNCTION, OnSocket);
  SetOption(h, CURLOPT_HEADERFUNCTION, OnHeader);
  SetOption(h, CURLOPT_WRITEFUNCTION, OnBody);
  SetOption(h, CURLOPT_NOPROGRESS, 0L);
  SetOption(h, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
  SetOption(h, CURLOPT_COOKIEFILE, "");  // the cookie engine on; the jar hands it the cookies
  // A service that answers a post with a redirect (303 after a post, as is
  // usual) is followed, by a GET for 301, 302 and 303, as browsers do.
  SetOption(h, CURLOPT_FOLLOWLOCATION, 1L);
  SetOption(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  SetOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  return h;
}

// The total for a progress report after `done` bytes: what has arrived, or the
// announced length when more is announced. Until the whole answer is read it
// stays far enough above `done` that the report never rounds to 100 %.
std::int64_t ReadTotal(const TRequest& r, std::int64_t done) {
  std::int64_t total = done + static_cast<std::int64_t>(r.Available());
  curl_off_t length = -1;
  if (Curl().EasyGetinfo(r.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > total)
    total = length;
  if (!r.Finished || r.Available() > 0) total = std::max(total, done + done / 100 + 1);
  return total;
}

// The failure of a transfer as a stop or as the table's error.
[[noreturn]] void RaiseTransferFailure(const TRequest& r) {
  if (r.TooLarge)
    throw EInetError(FormatText(TrText("ServiceConnection", "The posting service's answer is larger than %1 MB and "
                                                            "was not read; the article may have been posted"),
                                {std::to_string(r.AnswerLimit >> 20)}));
  if (r.Stalled) Fail(kInetTimeout);
  if (r.Result == CURLE_ABORTED_BY_CALLBACK) throw EAbort();
  Fail(InetErrorFromCurl(r.Result, r.OsErrno));
}

}  // namespace

void InetConnect() {
  TState& s = State();
  const TPMConfig& config = ProgramConfig();
  // A text never set is the system's default; only mode 1 needs it looked up.
  const std::string proxy =
      config.AccessType != 1 && config.ProxyFollowsSystem() ? std::string() : config.ProxyServer();
  if (s.Root && config.AccessType == s.OpenMode && proxy == s.OpenProxy) return;
  Report(TrText("ServiceConnection", "Initializing Internet services..."));
  if (config.AccessType == 1 && !IsNonBlank(proxy)) throw EInetError(TrText("ProgramConfig", kEmptyProxyText));
  // The replaced pair is closed before the new one is made.
  CloseAll(s);
  s.OpenMode = config.AccessType;
  s.OpenProxy = proxy;
  s.Root.reset(MakeRoot(s.OpenMode, s.OpenProxy));
  if (!s.Root) Fail(kInetOutOfHandles);
  try {
    Report(TrText("ServiceConnection", "Connecting..."));
    s.Connection.reset(Curl().MultiInit());
    if (!s.Connection) Fail(kInetOutOfHandles);
  } catch (...) {
    s.Root.reset();
    throw;
  }
}

namespace {
// Opens a POST of the form after the first "?" of request, or a GET of the
// whole request; returns once the answer's headers are in.
void OpenRequest(const std::string& request, bool post) {
  TState& s = State();
  CloseRequest(s);
  InetConnect();
  const auto mark = post ? request.find('?') : request.size();
  std::string object = request.substr(0, mark);
  if (object.empty() || object[0] != '/') object = "/" + object;
  Report(TrText("ServiceConnection", "Initializing request..."));

  auto r = std::make_unique<TRequest>();
  const std::vector<std::string> cookies = r->Cookies.LinesForTransfer();
  r->Body = mark >= request.size() ? std::string() : request.substr(mark + 1);
  r->AnswerLimit = static_cast<std::size_t>(ProgramConfig().MaxAnswerMB) << 20;
  curl_slist* headers = Curl().SlistAppend(nullptr, post ? kFormHeader : "Accept: message/rfc822, text/html");
  if (headers) {
    r->Headers.reset(headers);
    headers = Curl().SlistAppend(headers, "Expect:");
  }
  if (!headers) Fail(kInetOutOfHandles);
  CURL* h = s.Root.get();
  r->Easy = h;
  const std::string url = ServiceUrl(object);
  SetOption(h, CURLOPT_URL, url.c_str());
  if (s.OpenMode == 2) SetOption(h, CURLOPT_PROXY, SystemProxyFor(url).c_str());
  if (post) {
    SetOption(h, CURLOPT_POST, 1L);
    SetOption(h, CURLOPT_POSTFIELDS, r->Body.data());
    SetOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->Body.size()));
  } else {
    SetOption(h, CURLOPT_HTTPGET, 1L);
  }
  SetOption(h, CURLOPT_HTTPHEADER, r->Headers.get());
  SetOption(h, CURLOPT_HEADERDATA, r.get());
  SetOption(h, CURLOPT_WRITEDATA, r.get());
  SetOption(h, CURLOPT_XFERINFODATA, r.get());
  // The jar's cookies replace whatever the handle held.
  SetOption(h, CURLOPT_COOKIELIST, "ALL");
  for (const auto& line : cookies) SetOption(h, CURLOPT_COOKIELIST, line.c_str());
  s.Request = std::move(r);

  try {
    Report(TrText("ServiceConnection", "Sending request..."));
    if (Curl().MultiAddHandle(s.Connection.get(), h) != CURLM_OK) Fail(kInetInternalError);
    s.Attached = true;
    TRequest& req = *s.Request;
    Drive(s, [&] { return req.HeadersDone; });
    if (req.Finished && req.Result != CURLE_OK) RaiseTransferFailure(req);
  } catch (...) {
    CloseRequest(s);
    throw;
  }
}
}  // namespace

void InetPost(const std::string& request) { OpenRequest(request, true); }

void InetGet(const std::string& object) { OpenRequest(object, false); }

long InetAnswerStatus() {
  TState& s = State();
  long code = 0;
  if (s.Request) Curl().EasyGetinfo(s.Request->Easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::string InetAnswerType() {
  TState& s = State();
  char* type = nullptr;
  if (s.Request) Curl().EasyGetinfo(s.Request->Easy, CURLINFO_CONTENT_TYPE, &type);
  return type ? type : "";
}

bool InetRead(std::string& text) {
  TState& s = State();
  if (!s.Request) throw EInetError(TrText("ServiceConnection", "No request opened for reading"));
  TRequest& r = *s.Request;
  text.clear();
  if (Progress(0, 1)) return false;
  std::int64_t done = 0;
  for (;;) {
    if (r.Available() == 0 && !r.Finished) Drive(s, [&] { return r.Available() > 0; });
    if (r.Available() == 0 && r.Finished && r.Result != CURLE_OK) {
      if (r.Result == CURLE_ABORTED_BY_CALLBACK && !r.Stalled) return false;
      RaiseTransferFailure(r);
    }
    const std::size_t n = std::min(kPiece, r.Available());
    if (n == 0) {
      Progress(1, 1);
      return true;
    }
    text.append(r.Pending, r.Offset, n);
    r.Offset += n;
    done += static_cast<std::int64_t>(n);
    // What can be read now: take in what has arrived meanwhile, without waiting.
    if (r.Available() < kPiece && !r.Finished) Step(s);
    if (Progress(done, ReadTotal(r, done))) return false;
  }
}

void InetCloseRequest() { CloseRequest(State()); }

void InetClose() { CloseAll(State()); }

bool InetCookieExists(const std::string& url, const std::string& cookieName) {
  return JarHasCookie(url, cookieName);
}
