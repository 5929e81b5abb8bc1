#include "transport/ServiceConnection.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "transport/CookieJar.h"
#include "transport/CurlLibrary.h"
#include "transport/NetworkErrors.h"
#include "transport/RedirectCheck.h"
#include "settings/ProgramConfig.h"
#include "settings/ServiceHost.h"
#include "settings/SystemProxy.h"
#include "support/core/FileStrings.h"
#include "support/core/MiscUtils.h"
#include "support/core/StrUtils.h"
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
// The form field that asks for a preview: nothing is posted by it.
const char* const kPreviewField = "DOPREV=";
// Added to a failure that came after the whole form had gone out.
const char* const kMayHaveBeenPosted = TEXT_NOOP("ServiceConnection", "; the article may have been posted");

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
  std::string Location;
  TServiceAddress Service;  // where the form may go
  std::uint32_t Refused = 0;  // a redirect not followed, as its error code
  // The whole answer's limit, however the bytes trickle.
  std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
  long LimitSeconds = 0;
  bool OverTime = false;
  bool Preview = false;
  bool SentWhole = false;  // the form has gone out
  long VerifyResult = 0;
  TTransferCookies Cookies;
  // An answer larger than this is not taken in: it would fill the memory.
  std::size_t AnswerLimit = 0;
  std::size_t Received = 0;
  bool TooLarge = false;
  TInetAnswerHead Head;  // of the header block being read, then of the answer
  std::string Proxy;     // the proxy this post goes through; empty when direct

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

// The value of a "name:" header line, or nullopt for another line.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || ::strncasecmp(line.data(), name.data(), name.size()) != 0) return std::nullopt;
  line.remove_prefix(name.size());
  const auto first = line.find_first_not_of(" \t");
  const auto last = line.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) return std::string_view{};
  return line.substr(first, last - first + 1);
}

// The service's words go into files and the status bar: only their own form is taken.
bool IsOutcomeWord(std::string_view v) {
  return !v.empty() && v.size() <= 32 &&
         std::all_of(v.begin(), v.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}
bool IsMessageId(std::string_view v) {
  return v.size() >= 5 && v.size() <= 250 && v.front() == '<' && v.back() == '>' && v.find('@') != std::string_view::npos &&
         std::all_of(v.begin() + 1, v.end() - 1, [](char c) { return c > ' ' && c < 0x7F && c != '<' && c != '>'; });
}

void TakeAnswerField(TRequest& r, std::string_view line) {
  if (const auto v = HeaderValue(line, "corvalen-outcome:")) r.Head.Outcome = IsOutcomeWord(*v) ? std::string(*v) : "";
  if (const auto v = HeaderValue(line, "corvalen-message-id:")) r.Head.MessageId = IsMessageId(*v) ? std::string(*v) : "";
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* r = static_cast<TRequest*>(user);
  const std::size_t n = size * count;
  TakeAnswerField(*r, std::string_view(data, n));
  if (n > 11 && ::strncasecmp(data, "set-cookie:", 11) == 0) r->CookiesSet = true;
  if (n > 9 && ::strncasecmp(data, "location:", 9) == 0) {
    r->Redirect = true;
    r->Location = Trim(std::string_view(data + 9, n - 9));
  }
  // The blank line ends a header block. Interim (1xx) blocks are not the
  // answer's, and neither is a redirect, which libcurl follows.
  if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
    long code = 0;
    Curl().EasyGetinfo(r->Easy, CURLINFO_RESPONSE_CODE, &code);
    const bool redirect = code >= 300 && code < 400 && r->Redirect;
    r->Redirect = false;
    if (code < 200 || redirect) r->Head = {};
    if (redirect) {
      const char* from = nullptr;
      Curl().EasyGetinfo(r->Easy, CURLINFO_EFFECTIVE_URL, &from);
      r->Refused = RedirectRefusal(code, from ? from : "", r->Location, r->Service);
      if (r->Refused) return 0;
    }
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
  if (static_cast<std::size_t>(ulnow) >= r->Body.size()) r->SentWhole = true;
  if (now - r->Started >= std::chrono::seconds(r->LimitSeconds)) {
    r->OverTime = true;
    return 1;
  }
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
    Curl().EasyGetinfo(r.Easy, CURLINFO_SSL_VERIFYRESULT, &r.VerifyResult);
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
  SetOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // The certificate and its name, against the system's CA store: a failure
  // ends the post, it never falls back to plain HTTP.
  SetOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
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

// The table's error; once a send's form has gone out, the service may have
// taken it, and the text says so.
[[noreturn]] void FailAfterSending(const TRequest& r, std::uint32_t code) {
  const char* text = InetErrorText(code);
  if (!text || !r.SentWhole || r.Preview) Fail(code);
  SetInetLastError(code);
  throw EInetError(TrText("NetworkErrors", text) + TrText("ServiceConnection", kMayHaveBeenPosted));
}

// The failure of a transfer as a stop or as the table's error.
[[noreturn]] void RaiseTransferFailure(const TRequest& r) {
  if (r.TooLarge)
    throw EInetError(FormatText(TrText("ServiceConnection", "The posting service's answer is larger than %1 MB and "
                                                            "was not read; the article may have been posted"),
                                {std::to_string(r.AnswerLimit >> 20)}));
  if (r.Refused) Fail(r.Refused);
  if (r.Stalled || r.OverTime) FailAfterSending(r, kInetTimeout);
  if (r.Result == CURLE_ABORTED_BY_CALLBACK) throw EAbort();
  // Through a proxy, only the proxy is connected to: the user is to look there.
  if (!r.Proxy.empty() && (r.Result == CURLE_COULDNT_CONNECT || r.Result == CURLE_COULDNT_RESOLVE_PROXY))
    throw EInetError(ProxyUnreachableText(r.Proxy));
  const std::uint32_t code = InetErrorFromCurl(r.Result, r.OsErrno, r.VerifyResult);
  if (code == kInetConnectionAborted || code == kInetConnectionReset) FailAfterSending(r, code);
  Fail(code);
}

// The system's CA bundle with the extra file's certificates after it, for a
// service whose certificate comes from a private CA; empty without one.
std::string CaBundleWithExtra(CURL* h) {
  const std::string extra = ProgramConfig().ExtraCAFile();
  if (extra.empty()) return {};
  std::string bundle;
  try {
    bundle = LoadFileString(extra);
  } catch (const Exception& e) {
    throw EInetError(FormatText(TrText("ServiceConnection", "The certificate authority file %1 could not be read: %2"),
                                {extra, e.Message()}));
  }
  const char* system = nullptr;
  Curl().EasyGetinfo(h, CURLINFO_CAINFO, &system);
  if (system && *system) {
    try {
      bundle = LoadFileString(system) + "\n" + bundle;
    } catch (const Exception&) {
      // No system store: the extra file alone.
    }
  }
  return bundle;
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
  // A GET and a preview post nothing.
  r->Preview = !post || r->Body.rfind(kPreviewField, 0) == 0 ||
               r->Body.find(std::string("&") + kPreviewField) != std::string::npos;
  r->LimitSeconds = r->Preview ? InetTimeouts.PreviewSeconds : InetTimeouts.SendSeconds;
  r->Service = ServiceAddress();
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
  if (url.empty()) Fail(kInetInvalidUrl);
  SetOption(h, CURLOPT_URL, url.c_str());
  // libcurl keeps its own copy of the bundle; none restores the system's store.
  std::string bundle = CaBundleWithExtra(h);
  if (bundle.empty()) {
    SetOption(h, CURLOPT_CAINFO_BLOB, static_cast<curl_blob*>(nullptr));
  } else {
    curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
    SetOption(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  r->Proxy = s.OpenMode == 1 ? s.OpenProxy : std::string();
  if (s.OpenMode == 2) {
    r->Proxy = SystemProxyFor(url);
    SetOption(h, CURLOPT_PROXY, r->Proxy.c_str());
  }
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
      if (r.Result == CURLE_ABORTED_BY_CALLBACK && !r.Stalled && !r.OverTime) return false;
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

TInetAnswerHead InetAnswerHead() {
  const TState& s = State();
  return s.Request && s.Request->HeadersDone ? s.Request->Head : TInetAnswerHead{};
}

void InetCloseRequest() { CloseRequest(State()); }

void InetClose() { CloseAll(State()); }

bool InetCookieExists(const std::string& url, const std::string& cookieName) {
  return JarHasCookie(url, cookieName);
}
