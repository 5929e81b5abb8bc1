#include "gateway/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Threads are made when a job finds none idle, up to the limit; they stay
// until the server stops.
class THttpServer::TPool final : public httplib::TaskQueue {
public:
  explicit TPool(std::size_t max) : FMax(std::max<std::size_t>(max, 1)) {}
  ~TPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(FMutex);
    FJobs.push_back(std::move(fn));
    if (FJobs.size() > FIdle && FThreads.size() < FMax) FThreads.emplace_back([this] { Work(); });
    FWake.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(FMutex);
      FShutdown = true;
    }
    FWake.notify_all();
    for (auto& t : FThreads)
      if (t.joinable()) t.join();
  }

  // Connections are waiting for a worker.
  bool Crowded() {
    std::lock_guard lock(FMutex);
    return FJobs.size() > FIdle;
  }

private:
  void Work() {
    std::unique_lock lock(FMutex);
    while (true) {
      ++FIdle;
      FWake.wait(lock, [this] { return !FJobs.empty() || FShutdown; });
      --FIdle;
      if (FJobs.empty()) return;  // shut down
      auto fn = std::move(FJobs.front());
      FJobs.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  const std::size_t FMax;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;
  std::vector<std::thread> FThreads;
  std::size_t FIdle = 0;
  bool FShutdown = false;
};

namespace {
constexpr milliseconds PollSlice{100};  // how soon a wait notices that the server stops

// One client connection as httplib's stream. It keeps what it read ahead for
// the next request, watches the header lines go by and holds each request's
// reads to a total time.
class TConnection final : public httplib::Stream {
public:
  TConnection(int fd, const THttpLimits& limits, const std::atomic<socket_t>& listener)
      : FFd(fd), FLimits(limits), FListener(listener) {}

  // Whether a request begins within `wait`; false as soon as the pool is
  // crowded, for a connection that already had its turn, and once the server
  // stops: a stop lets the requests in progress finish, but starts no other.
  bool WaitForRequest(milliseconds wait, const std::function<bool()>& giveWay) {
    if (Stopping()) return false;
    if (FPos < FBuf.size()) return true;
    const auto end = Clock::now() + wait;
    while (!Stopping() && !(giveWay && giveWay())) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      const int r = Poll(POLLIN, std::min(left, PollSlice));
      if (r > 0) return true;
      if (r < 0) return false;
    }
    return false;
  }

  void BeginRequest() {
    const auto now = Clock::now();
    FHeadEnd = now + FLimits.HeadTime;
    FRequestEnd = now + FLimits.RequestTime;
    FInHead = true;
    FLines = FLineLength = 0;
    FLineHasColon = FMalformed = FTimedOut = false;
  }

  bool HeaderLineMalformed() const { return FMalformed; }
  bool TimedOut() const { return FTimedOut; }
  bool InHead() const { return FInHead; }
  void CloseAfterThis() { FClose = true; }
  bool CloseWanted() const { return FClose; }

  bool is_readable() const override { return FPos < FBuf.size() || Poll(POLLIN, milliseconds(0)) > 0; }
  bool is_writable() const override { return Wait(POLLOUT, FLimits.IdleRead); }

  ssize_t read(char* ptr, size_t size) override {
    if (FPos == FBuf.size()) {
      const ssize_t n = Fill();
      if (n <= 0) return n;
    }
    const std::size_t n = std::min(size, FBuf.size() - FPos);
    std::copy_n(FBuf.data() + FPos, n, ptr);
    if (FInHead) Watch(FBuf.data() + FPos, n);
    FPos += n;
    return static_cast<ssize_t>(n);
  }

  // Waits for room, but does not ask whether the client still reads: one that
  // only closed its sending side gets its answer.
  ssize_t write(const char* ptr, size_t size) override {
    while (true) {
      const ssize_t n = ::send(FFd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!Wait(POLLOUT, FLimits.IdleRead)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(::getsockname, ip, port); }
  socket_t socket() const override { return FFd; }

  // A request line that took too long gets a word before the close.
  void SayTimedOut() {
    static const char answer[] =
        "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain\r\nContent-Length: 33\r\nConnection: close\r\n\r\n"
        "The request took too long to come";
    write(answer, sizeof answer - 1);
  }

  // Closes without a reset: what the client still sends is read and dropped
  // for a moment, so that the answer already sent reaches it.
  void Close() {
    ::shutdown(FFd, SHUT_WR);
    if (!FClose && Poll(POLLIN, milliseconds(0)) == 0) {
      ::close(FFd);
      return;
    }
    const auto end = Clock::now() + milliseconds(1000);
    char sink[4096];
    while (Clock::now() < end && Poll(POLLIN, PollSlice) > 0)
      if (::recv(FFd, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
    ::close(FFd);
  }

private:
  bool Stopping() const { return FListener == INVALID_SOCKET; }

  int Poll(short events, milliseconds wait) const {
    pollfd p{FFd, events, 0};
    while (true) {
      const int r = ::poll(&p, 1, static_cast<int>(wait.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r > 0 && (p.revents & POLLNVAL)) return -1;
      return r;
    }
  }

  // Whether the events come within `wait`.
  bool Wait(short events, milliseconds wait) const {
    const auto end = Clock::now() + wait;
    while (true) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      const int r = Poll(events, std::min(left, PollSlice));
      if (r != 0) return r > 0;
    }
  }

  // httplib's convention: -1 for a failure or time-out, 0 at the end.
  ssize_t Fill() {
    const auto idleEnd = Clock::now() + FLimits.IdleRead;
    while (true) {
      const auto now = Clock::now();
      const auto end = std::min(idleEnd, FInHead ? std::min(FHeadEnd, FRequestEnd) : FRequestEnd);
      const auto left = std::chrono::duration_cast<milliseconds>(end - now);
      if (left.count() <= 0) {
        FTimedOut = true;
        return -1;
      }
      const int r = Poll(POLLIN, std::min(left, PollSlice));
      if (r < 0) return -1;
      if (r == 0) continue;
      FBuf.resize(16384);
      const ssize_t n = ::recv(FFd, FBuf.data(), FBuf.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      FBuf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      FPos = 0;
      return n;
    }
  }

  // Follows the request line and headers as httplib reads them.
  void Watch(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n && FInHead; ++i) {
      const char c = p[i];
      if (c == '\n') {
        if (FLines > 0 && FLineLength == 0) FInHead = false;  // the blank line ends the headers
        else if (FLines > 0 && !FLineHasColon) FMalformed = true;
        ++FLines;
        FLineLength = 0;
        FLineHasColon = false;
      } else if (c != '\r') {
        ++FLineLength;
        FLineHasColon = FLineHasColon || c == ':';
      }
    }
  }

  template <class F>
  void Address(F get, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ip.clear();
    port = 0;
    if (get(FFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
      ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  const int FFd;
  const THttpLimits& FLimits;
  const std::atomic<socket_t>& FListener;
  std::vector<char> FBuf;
  std::size_t FPos = 0;
  Clock::time_point FHeadEnd, FRequestEnd;
  bool FInHead = false, FMalformed = false, FTimedOut = false, FClose = false;
  bool FLineHasColon = false;
  std::size_t FLines = 0, FLineLength = 0;
};

thread_local TConnection* gCurrent = nullptr;
}  // namespace

THttpServer::THttpServer(THttpLimits limits) : FLimits(limits) {
  new_task_queue = [this] { return FPool = new TPool(FLimits.MaxWorkers); };
  // An error answer ends the connection: the body it left unread is not a request.
  set_logger([](const httplib::Request&, const httplib::Response& res) {
    if (gCurrent && (res.status >= 400 || res.get_header_value("Connection") == "close")) gCurrent->CloseAfterThis();
  });
}

THttpServer::~THttpServer() = default;

void THttpServer::WidenListenQueue() {
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool THttpServer::HeaderLineMalformed() { return gCurrent && gCurrent->HeaderLineMalformed(); }

bool THttpServer::ReadTimedOut() { return gCurrent && gCurrent->TimedOut(); }

bool THttpServer::process_and_close_socket(socket_t sock) {
  TConnection conn(sock, FLimits, svr_sock_);
  gCurrent = &conn;
  TPool* pool = FPool;
  const std::function<bool()> crowded = [pool] { return pool && pool->Crowded(); };
  bool ok = true;
  for (std::size_t n = 0; n < FLimits.RequestsPerConnection; ++n) {
    if (!conn.WaitForRequest(n == 0 ? FLimits.IdleRead : FLimits.KeepAlive, n == 0 ? nullptr : crowded)) break;
    conn.BeginRequest();
    bool closed = false;
    ok = process_request(conn, n + 1 == FLimits.RequestsPerConnection, closed, nullptr);
    if (!ok) {
      if (conn.TimedOut() && conn.InHead()) conn.SayTimedOut();
      break;
    }
    if (closed || conn.CloseWanted()) break;
  }
  gCurrent = nullptr;
  conn.Close();
  return ok;
}
