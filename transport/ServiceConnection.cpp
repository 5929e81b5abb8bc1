#include "transport/ServiceConnection.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "transport/CookieJar.h"
#include "transport/NetworkErrors.h"
#include "settings/ProgramConfig.h"
#include "settings/ServiceHost.h"

std::string InetUserAgent = "Inet wrapper";
TInetStatusEvent InetStatusHandler;
TInetProgressEvent InetProgressHandler;
TInetStopCheck InetStopCheck;
TInetTimeouts InetTimeouts;

namespace {

constexpr std::size_t kPiece = 4096;
// How long one wait for the network may last before the stop check is asked
// again; it bounds how late a stop takes effect.
constexpr int kPollMs = 50;
const char* const kFormHeader = "Content-type: application/x-www-form-urlencoded";

struct TEasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct TMultiFree {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct TSlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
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
  bool CookiesSet = false;  // the answer carried Set-Cookie
  // An answer larger than this is not taken in: it would fill the memory.
  std::size_t AnswerLimit = 0;
  std::size_t Received = 0;
  bool TooLarge = false;

  std::size_t Available() const { return Pending.size() - Offset; }
};

// What identifies one state of the jar file.
struct TJarStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};

  static TJarStamp Of(const std::string& path) {
    TJarStamp j;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return j;
    j.Exists = true;
    j.Device = st.st_dev;
    j.Inode = st.st_ino;
    j.Size = st.st_size;
    j.Modified = st.st_mtim;
    return j;
  }
  bool operator==(const TJarStamp& o) const {
    return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
           Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec;
  }
};

struct TState {
  TState() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  std::unique_ptr<CURL, TEasyFree> Root;            // agent and proxy choice
  std::unique_ptr<CURLM, TMultiFree> Connection;    // its connection cache
  std::unique_ptr<TRequest> Request;
  bool Attached = false;  // Request's transfer is in Connection
  std::uint8_t OpenMode = 0;
  std::string OpenProxy;
  // The cookie jar as the root handle last loaded or wrote it.
  std::string JarPath;
  TJarStamp JarStamp;
  bool JarKnown = false;
};

// The jar is the file's: before each request libcurl's cookies are made the
// file's again if anything changed it (the web view stores into it), and
// after a request that set cookies libcurl writes them back.
void PrepareCookieJar(TState& s) {
  const TJarStamp now = TJarStamp::Of(s.JarPath);
  if (s.JarKnown && now == s.JarStamp) return;
  CURL* h = s.Root.get();
  curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
  std::ifstream in(s.JarPath, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str());
  }
  s.JarStamp = now;
  s.JarKnown = true;
}

void FlushCookieJar(TState& s) {
  CURL* h = s.Root.get();
  const int fd = ::open(s.JarPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  curl_easy_setopt(h, CURLOPT_COOKIEJAR, s.JarPath.c_str());
  curl_easy_setopt(h, CURLOPT_COOKIELIST, "FLUSH");
  // Without a jar name the handle never writes on its own (at close), so a
  // cookie the web view stores meanwhile is not overwritten.
  curl_easy_setopt(h, CURLOPT_COOKIEJAR, static_cast<char*>(nullptr));
  s.JarStamp = TJarStamp::Of(s.JarPath);
}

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

void Report(const char* text) {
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
  // The blank line ends a header block; interim (1xx) blocks are not the answer's.
  if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
    long code = 0;
    curl_easy_getinfo(r->Easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) r->HeadersDone = true;
    // An answer that says it is too large is refused before any of it comes.
    curl_off_t length = -1;
    curl_easy_getinfo(r->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (code >= 200 && length > 0 && static_cast<std::size_t>(length) > r->AnswerLimit) {
      r->TooLarge = true;
      return CURL_WRITEFUNC_ERROR;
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

// One non-blocking step of the transfer.
void Step(TState& s) {
  TRequest& r = *s.Request;
  int running = 0;
  if (curl_multi_perform(s.Connection.get(), &running) != CURLM_OK) {
    r.Finished = true;
    r.Result = CURLE_OUT_OF_MEMORY;
    return;
  }
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(s.Connection.get(), &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    r.Finished = true;
    r.Result = m->data.result;
    curl_easy_getinfo(r.Easy, CURLINFO_OS_ERRNO, &r.OsErrno);
  }
}

// Runs the transfer until `enough` holds or it ends, sleeping on its sockets.
template <class F>
void Drive(TState& s, F enough) {
  for (;;) {
    Step(s);
    if (enough() || s.Request->Finished) return;
    curl_multi_poll(s.Connection.get(), nullptr, 0, kPollMs, nullptr);
  }
}

void CloseRequest(TState& s) {
  if (!s.Request) return;
  CURL* h = s.Root.get();
  if (s.Attached) curl_multi_remove_handle(s.Connection.get(), h);
  s.Attached = false;
  if (s.Request->CookiesSet) FlushCookieJar(s);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  s.Request.reset();
}

void CloseAll(TState& s) {
  CloseRequest(s);
  s.Connection.reset();
  s.Root.reset();
}

CURL* MakeRoot(std::uint8_t mode, const std::string& proxy) {
  CURL* h = curl_easy_init();
  if (!h) return nullptr;
  curl_easy_setopt(h, CURLOPT_USERAGENT, InetUserAgent.c_str());
  if (mode == 0) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // also ignores the environment's proxy
  } else if (mode == 1) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  }  // otherwise the system's settings: libcurl reads the proxy variables
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A stopped request must not wait for a name lookup to finish: the
  // resolver thread is left to end on its own.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, InetTimeouts.ConnectSeconds);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // the cookie engine on; the file is read by hand
  return h;
}

// The failure of a transfer as a stop or as the table's error.
[[noreturn]] void RaiseTransferFailure(const TRequest& r) {
  if (r.TooLarge)
    throw EInetError("The posting service's answer is larger than " + std::to_string(r.AnswerLimit >> 20) +
                     " MB and was not read; the article may have been posted");
  if (r.Stalled) Fail(kInetTimeout);
  if (r.Result == CURLE_ABORTED_BY_CALLBACK) throw EAbort();
  Fail(InetErrorFromCurl(r.Result, r.OsErrno));
}

}  // namespace

void InetConnect() {
  TState& s = State();
  const TPMConfig& config = ProgramConfig();
  if (s.Root && config.AccessType == s.OpenMode && config.Proxy == s.OpenProxy) return;
  Report("Initializing Internet services...");
  // The replaced pair is closed before the new one is made.
  CloseAll(s);
  s.OpenMode = config.AccessType;
  s.OpenProxy = config.Proxy;
  s.Root.reset(MakeRoot(s.OpenMode, s.OpenProxy));
  if (!s.Root) Fail(kInetOutOfHandles);
  s.JarPath = CookieJarPath();
  s.JarKnown = false;
  try {
    Report("Connecting...");
    s.Connection.reset(curl_multi_init());
    if (!s.Connection) Fail(kInetOutOfHandles);
  } catch (...) {
    s.Root.reset();
    throw;
  }
}

void InetPost(const std::string& request) {
  TState& s = State();
  CloseRequest(s);
  InetConnect();
  const auto mark = request.find('?');
  std::string object = request.substr(0, mark);
  if (object.empty() || object[0] != '/') object = "/" + object;
  Report("Initializing request...");

  auto r = std::make_unique<TRequest>();
  r->Body = mark == std::string::npos ? std::string() : request.substr(mark + 1);
  r->AnswerLimit = static_cast<std::size_t>(ProgramConfig().MaxAnswerMB) << 20;
  curl_slist* headers = curl_slist_append(nullptr, kFormHeader);
  if (headers) {
    r->Headers.reset(headers);
    headers = curl_slist_append(headers, "Expect:");
  }
  if (!headers) Fail(kInetOutOfHandles);
  CURL* h = s.Root.get();
  r->Easy = h;
  curl_easy_setopt(h, CURLOPT_URL, ServiceUrl(object).c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, r->Body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->Body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, r->Headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERDATA, r.get());
  curl_easy_setopt(h, CURLOPT_WRITEDATA, r.get());
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, r.get());
  PrepareCookieJar(s);
  s.Request = std::move(r);

  try {
    Report("Sending request...");
    if (curl_multi_add_handle(s.Connection.get(), h) != CURLM_OK) Fail(kInetInternalError);
    s.Attached = true;
    TRequest& req = *s.Request;
    Drive(s, [&] { return req.HeadersDone; });
    if (req.Finished && req.Result != CURLE_OK) RaiseTransferFailure(req);
  } catch (...) {
    CloseRequest(s);
    throw;
  }
}

bool InetRead(std::string& text) {
  TState& s = State();
  if (!s.Request) throw EInetError("No request opened for reading");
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
    if (Progress(done, done + static_cast<std::int64_t>(r.Available()))) return false;
  }
}

void InetCloseRequest() { CloseRequest(State()); }

void InetClose() { CloseAll(State()); }

bool InetCookieExists(const std::string& url, const std::string& cookieName) {
  return JarHasCookie(url, cookieName);
}
