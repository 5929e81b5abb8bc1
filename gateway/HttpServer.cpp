#include "gateway/HttpServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "gateway/WorkerPool.h"
#include "support/core/Exceptions.h"
#include "support/core/StrUtils.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
// A request body as the parser hands it over: kept up to a limit, counted in
// full, so that a body somewhat over the limit is read and dropped.
struct TCappedBody {
  struct value_type {
    std::string Data;
    std::uint64_t Total = 0;
    std::size_t Keep = 0;
  };
  class reader {
  public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : FBody(body) {}
    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      if (length && *length <= FBody.Keep) FBody.Data.reserve(static_cast<std::size_t>(*length));
      ec = {};
    }
    template <class Buffers>
    std::size_t put(const Buffers& buffers, beast::error_code& ec) {
      std::size_t n = 0;
      for (const auto b : beast::buffers_range_ref(buffers)) {
        const std::size_t room = FBody.Keep - std::min(FBody.Keep, FBody.Data.size());
        FBody.Data.append(static_cast<const char*>(b.data()), std::min(room, b.size()));
        n += b.size();
      }
      FBody.Total += n;
      ec = {};
      return n;
    }
    void finish(beast::error_code& ec) { ec = {}; }

  private:
    value_type& FBody;
  };
};

using TParser = http::request_parser<TCappedBody>;

struct TRoute {
  std::string Method, Path;
  bool Prefix, Inline;
  THttpHandler Handler;
};

std::string Decoded(std::string_view s, bool plusIsSpace = false) {
  std::string out;
  out.reserve(s.size());
  const auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else if (plusIsSpace && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }

// The request line and header lines of a whole head (its blank line
// excluded), read strictly: what the parser would take in a looser form is
// refused here, so that the gateway and any proxy before it read one request alike.
std::optional<THttpFault> ReadHead(std::string_view head, THttpRequest& req) {
  std::size_t pos = 0;
  bool first = true;
  while (pos < head.size()) {
    std::size_t end = head.find('\n', pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const auto a = line.find(' '), b = line.rfind(' ');
      if (a == std::string_view::npos || a == b) return THttpFault::Malformed;
      req.method = std::string(line.substr(0, a));
      req.target = std::string(line.substr(a + 1, b - a - 1));
      const std::string_view version = line.substr(b + 1);
      if (std::any_of(line.begin(), line.end(), [](char c) { return IsControl(c) || c == '\t'; }) ||
          (version != "HTTP/1.1" && version != "HTTP/1.0") || req.target.empty())
        return THttpFault::Malformed;
      const std::string_view target(req.target);
      const auto question = target.find('?');
      req.path = Decoded(target.substr(0, question));
      for (std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
           !query.empty();) {
        const std::string_view pair = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        req.params.emplace(Decoded(pair.substr(0, eq), true),
                           eq == std::string_view::npos ? std::string() : Decoded(pair.substr(eq + 1), true));
      }
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') return THttpFault::FoldedLine;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return THttpFault::NoColon;
    if (std::any_of(line.begin(), line.end(), IsControl)) return THttpFault::ControlByte;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    req.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  return first ? std::optional(THttpFault::Malformed) : std::nullopt;
}

int StatusOf(THttpFault f) {
  switch (f) {
    case THttpFault::TargetTooLong: return 414;
    case THttpFault::TimedOut: return 408;
    case THttpFault::TooLarge: return 413;
    case THttpFault::NoRoute: return 404;
    default: return 400;
  }
}

std::string Serialized(const THttpResponse& res, bool withBody) {
  const std::string_view reason = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(res.status)));
  std::string out;
  out.reserve(256 + res.body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(res.status);
  out += ' ';
  out += reason.empty() ? std::string_view("Unknown") : reason;
  out += "\r\n";
  for (const auto& [name, value] : res.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  out += "\r\n";
  if (withBody) out += res.body;
  return out;
}
}  // namespace

struct TGatewayHttpServer::TImpl : std::enable_shared_from_this<TImpl> {
  class TConnection;

  explicit TImpl(THttpLimits limits) : Limits(limits) {
    for (std::size_t i = 0, n = limits.SocketThreads(); i < n; ++i) Loops.push_back(std::make_unique<TLoop>());
  }

  THttpLimits Limits;
  std::vector<TRoute> Routes;
  THttpScreen HeadScreen, BodyScreen;
  std::function<std::string(const THttpRequest&)> Client;
  std::function<void(THttpFault, const THttpRequest&, THttpResponse&)> RefusedPage;
  std::function<void(const std::string&, THttpResponse&)> FailurePage;
  THttpHandler Answered;

  // One io_context per socket thread, each run by its thread alone: a
  // connection's events stay on one thread, with no hand-over between
  // threads, and connections are dealt out in turn.
  struct TLoop {
    net::io_context Io{1};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> Work;
    std::thread Thread;
  };
  std::vector<std::unique_ptr<TLoop>> Loops;
  std::size_t NextLoop = 0;  // the acceptor's own
  std::optional<tcp::acceptor> Acceptor;
  std::optional<net::steady_timer> AcceptRetry;
  bool Serving = false;
  std::optional<TWorkerPool> Workers;
  std::atomic<bool> Stopping{false};

  std::mutex Lock;  // guards what follows
  std::map<std::string, std::size_t> PerAddress;
  std::map<TConnection*, std::weak_ptr<TConnection>> Live;

  void AddRoute(const char* method, std::string path, THttpHandler handler, bool inlined) {
    const bool prefix = !path.empty() && path.back() == '*';
    if (prefix) path.pop_back();
    Routes.push_back({method, std::move(path), prefix, inlined, std::move(handler)});
  }

  const TRoute* RouteFor(const THttpRequest& req) const {
    const std::string_view method = req.method == "HEAD" ? std::string_view("GET") : std::string_view(req.method);
    for (const auto& r : Routes)
      if (r.Method == method && (r.Prefix ? req.path.rfind(r.Path, 0) == 0 : req.path == r.Path)) return &r;
    return nullptr;
  }

  // The headers every answer gets, the hook, and the bytes to send.
  std::string Finish(const THttpRequest& req, THttpResponse& res, bool& close, std::size_t requestsLeft) {
    close = close || res.status >= 400 || res.get_header_value("Connection") == "close";
    if (close) {
      res.set_header("Connection", "close");
    } else {
      res.set_header("Keep-Alive", "timeout=" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Limits.KeepAlive).count()) +
                                       ", max=" + std::to_string(requestsLeft));
    }
    if (!res.body.empty() && !res.has_header("Content-Type")) res.set_header("Content-Type", "text/plain");
    res.set_header("Content-Length", std::to_string(res.body.size()));
    if (Answered) Answered(req, res);
    return Serialized(res, req.method != "HEAD");
  }

  void Accept();
  void Accepted(net::io_context& io, tcp::socket socket);
};

// One client connection: its requests one after the other, each answered
// before the next is read, which keeps pipelined answers in order.
class TGatewayHttpServer::TImpl::TConnection : public std::enable_shared_from_this<TConnection> {
public:
  TConnection(std::shared_ptr<TImpl> server, net::io_context& io, tcp::socket socket, std::string address)
      : FServer(std::move(server)), FIo(io), FStream(std::move(socket)), FTimer(FStream.get_executor()),
        FAddress(std::move(address)), FLeft(FServer->Limits.RequestsPerConnection) {}

  ~TConnection() {
    ReleaseSlot();
    std::lock_guard lock(FServer->Lock);
    FServer->Live.erase(this);
  }

  net::any_io_executor Executor() { return FStream.get_executor(); }

  void Start() {
    beast::error_code ec;
    FStream.socket().set_option(tcp::no_delay(true), ec);
    FStream.socket().non_blocking(true, ec);  // an answer is first written at once, see Send
    NextRequest(true);
  }

  // A connection that waits for a request, or is in the middle of a head,
  // ends; one further on finishes its request.
  void Stop() {
    // Weak: the socket threads may already be done, and a handler that nobody
    // runs must not keep the connection, and through it the server, alive.
    net::post(FStream.get_executor(), [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self) return;
      if (self->FState == TState::Waiting || self->FState == TState::Head) {
        beast::error_code ec;
        self->NoTimer();
        self->FStream.socket().cancel(ec);
      }
    });
  }

private:
  enum class TState { Waiting, Head, Body, Serving, Writing, Closing };

  const THttpLimits& Limits() const { return FServer->Limits; }

  // This connection's count against its address's limit.
  void ReleaseSlot() {
    if (FSlotReleased) return;
    FSlotReleased = true;
    std::lock_guard lock(FServer->Lock);
    if (auto it = FServer->PerAddress.find(FAddress); it != FServer->PerAddress.end() && --it->second == 0)
      FServer->PerAddress.erase(it);
  }

  void NextRequest(bool first) {
    if (FServer->Stopping) return Close();
    FParser.emplace();
    FParser->header_limit(static_cast<std::uint32_t>(Limits().HeadBytes + 1));
    FParser->body_limit(Limits().DrainBytes);
    FParser->get().body().Keep = Limits().BodyBytes;
    FRequest = THttpRequest{};
    FRequest.remote_addr = FRequest.peer_addr = FAddress;
    FState = TState::Waiting;
    FWaitEnd = Clock::now() + (first ? Limits().IdleRead : Limits().KeepAlive);
    Parse();
  }

  void Parse() {
    if (FState == TState::Waiting || FState == TState::Head) {
      if (!ParseHead()) return;
    }
    while (!FParser->is_done()) {
      if (FBuffer.size() == 0) return Read();
      beast::error_code ec;
      const std::size_t n = FParser->put(FBuffer.data(), ec);
      FBuffer.consume(n);
      if (ec == http::error::need_more) return Read();
      if (ec == http::error::body_limit) return Refuse(THttpFault::TooLarge);
      if (ec) return Refuse(THttpFault::Malformed);
    }
    if (FParser->get().body().Total > Limits().BodyBytes) return Refuse(THttpFault::TooLarge);
    Dispatch();
  }

  // False while the head is still coming, or once it has been answered.
  bool ParseHead() {
    if (FState == TState::Waiting) {
      // Line breaks before a request (after a body, say) are no request.
      const auto* p = static_cast<const char*>(FBuffer.data().data());
      std::size_t skip = 0;
      while (skip < FBuffer.size() && (p[skip] == '\r' || p[skip] == '\n')) ++skip;
      FBuffer.consume(skip);
      if (FBuffer.size() == 0) {
        Read();
        return false;
      }
      FState = TState::Head;
      const auto now = Clock::now();
      FHeadEnd = now + Limits().HeadTime;
      FRequestEnd = now + Limits().RequestTime;
    }
    const std::string_view data(static_cast<const char*>(FBuffer.data().data()), FBuffer.size());
    std::size_t end = std::min(data.find("\n\r\n"), data.find("\n\n"));
    if (end == std::string_view::npos) {
      if (data.size() > Limits().HeadBytes) Refuse(THttpFault::HeadTooLarge);
      else Read();
      return false;
    }
    if (end + 1 > Limits().HeadBytes) {
      Refuse(THttpFault::HeadTooLarge);
      return false;
    }
    const auto fault = ReadHead(data.substr(0, end + 1), FRequest);
    if (FServer->Client) FRequest.remote_addr = FServer->Client(FRequest);
    if (fault) {
      Refuse(*fault);
      return false;
    }
    if (FRequest.target.size() > Limits().TargetBytes) {
      Refuse(THttpFault::TargetTooLong);
      return false;
    }
    if (Screened(FServer->HeadScreen)) return false;
    FRoute = FServer->RouteFor(FRequest);
    if (!FRoute) {
      Refuse(THttpFault::NoRoute);
      return false;
    }
    if (Screened(FServer->BodyScreen)) return false;
    beast::error_code ec;
    const std::size_t n = FParser->put(FBuffer.data(), ec);
    FBuffer.consume(n);
    if (ec == http::error::body_limit) {
      Refuse(THttpFault::TooLarge);
      return false;
    }
    if (ec || !FParser->is_header_done()) {
      Refuse(THttpFault::Malformed);
      return false;
    }
    FState = TState::Body;
    // A client that waits to hear whether to send the body is told to.
    if (!FParser->is_done() && FBuffer.size() == 0 && FParser->get().version() >= 11 &&
        AsciiLower(FRequest.get_header_value("Expect")) == "100-continue") {
      FContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      Deadline(Clock::now() + Limits().IdleRead);
      net::async_write(FStream, net::buffer(FContinue), [self = shared_from_this()](beast::error_code e, std::size_t) {
        if (e) return self->Close();
        self->Parse();
      });
      return false;
    }
    return true;
  }

  bool Screened(const THttpScreen& screen) {
    if (!screen) return false;
    auto refusal = screen(FRequest);
    if (!refusal) return false;
    Answer(std::move(*refusal), true);
    return true;
  }

  void Read() {
    const auto now = Clock::now();
    auto deadline = FState == TState::Waiting ? FWaitEnd : std::min(now + Limits().IdleRead, FRequestEnd);
    if (FState == TState::Head) deadline = std::min(deadline, FHeadEnd);
    FTimedOut = false;
    Deadline(deadline);
    FStream.async_read_some(FBuffer.prepare(16384), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->FBuffer.commit(n);
      self->Received(ec);
    });
  }

  void Received(beast::error_code ec) {
    if (FTimedOut) {
      if (FState == TState::Waiting) return Close();
      return Refuse(THttpFault::TimedOut);
    }
    if (ec == net::error::eof && FState == TState::Body) return Refuse(THttpFault::CutShort);
    if (ec) return Close();  // closed, reset, or a stop
    Parse();
  }

  void Refuse(THttpFault fault) {
    THttpResponse res;
    res.status = StatusOf(fault);
    if (FServer->RefusedPage) FServer->RefusedPage(fault, FRequest, res);
    Answer(std::move(res), true);
  }

  void Dispatch() {
    FState = TState::Serving;
    FDeadline = Clock::time_point::max();  // a route may wait on a news server
    FRequest.body = std::move(FParser->get().body().Data);
    const bool keepAlive = FParser->get().keep_alive();
    --FLeft;
    if (FRoute->Inline) {
      bool close = false;
      std::function<void()> afterward;
      auto out = Serve(keepAlive, close, afterward);
      Send(out, close);
      return RunAfterward(afterward);
    }
    // The route runs on a worker, which also writes what the socket takes at
    // once: while a route is served the connection's thread leaves the socket
    // alone, and the client need not wait for that thread to wake. The rest,
    // and all that follows, is the connection's thread's again.
    FServer->Workers->Post([self = shared_from_this(), keepAlive, work = net::make_work_guard(FIo)] {
      bool close = false;
      std::function<void()> afterward;
      auto out = self->Serve(keepAlive, close, afterward);
      if (close) self->ReleaseSlot();
      beast::error_code ec;
      const std::size_t n = self->FStream.socket().write_some(net::buffer(*out), ec);
      net::post(self->FStream.get_executor(), [self, out, close, n, ec] { self->Written(out, close, n, ec); });
      RunAfterward(afterward);
    });
  }

  static void RunAfterward(const std::function<void()>& afterward) {
    if (!afterward) return;
    try {
      afterward();
    } catch (...) {
      // the answer is out; what is left has no one to tell
    }
  }

  std::shared_ptr<std::string> Serve(bool keepAlive, bool& close, std::function<void()>& afterward) {
    THttpResponse res;
    try {
      FRoute->Handler(FRequest, res);
    } catch (const std::exception& e) {
      res = {};
      res.status = 500;
      if (FServer->FailurePage) FServer->FailurePage(e.what(), res);
    } catch (...) {
      res = {};
      res.status = 500;
      if (FServer->FailurePage) FServer->FailurePage("unknown failure", res);
    }
    close = !keepAlive || FLeft == 0 || FServer->Stopping;
    afterward = std::move(res.afterward);
    return std::make_shared<std::string>(FServer->Finish(FRequest, res, close, FLeft));
  }

  // An answer made on the connection's thread.
  void Answer(THttpResponse res, bool close) {
    auto out = std::make_shared<std::string>(FServer->Finish(FRequest, res, close, FLeft));
    Send(out, close);
  }

  void Send(const std::shared_ptr<std::string>& out, bool close) {
    // The slot is free before the client can see the answer and come again.
    if (close) ReleaseSlot();
    // Most answers fit the socket's buffer: written at once, they need no
    // round through the event loop; the rest of a larger one follows.
    beast::error_code ec;
    const std::size_t n = FStream.socket().write_some(net::buffer(*out), ec);
    Written(out, close, n, ec);
  }

  // Goes on from the first write of an answer, which took `n` octets.
  void Written(const std::shared_ptr<std::string>& out, bool close, std::size_t n, beast::error_code ec) {
    FState = TState::Writing;
    if (ec && ec != net::error::would_block) return Close();
    if (!ec && n == out->size()) return Sent(close);
    Deadline(Clock::now() + Limits().IdleRead);
    net::async_write(FStream, net::buffer(*out) + n, [self = shared_from_this(), out, close](beast::error_code e, std::size_t) {
      if (e) return self->Close();
      self->Sent(close);
    });
  }

  void Sent(bool close) {
    if (close) return Linger();
    // Pipelined requests already read go round the loop, not deeper into the stack.
    if (FBuffer.size() != 0) return net::post(FIo, [self = shared_from_this()] { self->NextRequest(false); });
    NextRequest(false);
  }

  // One timer per connection, set again only for a sooner deadline: a later
  // one is found when the timer fires, so a request costs no timer calls.
  void Deadline(Clock::time_point at) {
    FDeadline = at;
    if (FTimerSet && at >= FTimer.expiry()) return;
    FTimerSet = true;
    FTimer.expires_at(at);  // a wait already set ends as cancelled
    Wait();
  }

  void NoTimer() {
    FTimerSet = false;
    FTimer.cancel();
  }

  void Wait() {
    FTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Expired();
    });
  }

  // Whatever the connection waits for (a read, a write, the drain) ends;
  // a read's handler sees FTimedOut.
  void Expired() {
    if (FDeadline == Clock::time_point::max() || FState == TState::Serving) {
      FTimerSet = false;
      return;
    }
    if (Clock::now() < FDeadline) {
      FTimer.expires_at(FDeadline);
      return Wait();
    }
    FTimerSet = false;
    FDeadline = Clock::time_point::max();
    FTimedOut = true;
    beast::error_code ec;
    FStream.socket().cancel(ec);
  }

  // Ends the connection without a reset: what the client still sends is read
  // and dropped for a moment, so that the answer already sent reaches it.
  void Linger() {
    FState = TState::Closing;
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
    FBuffer.clear();
    Deadline(Clock::now() + 1s);
    Drain();
  }

  void Drain() {
    FStream.async_read_some(FBuffer.prepare(16384), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->FBuffer.clear();
      if (ec) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    FState = TState::Closing;
    NoTimer();
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_both, ec);
    FStream.close();
  }

  std::shared_ptr<TImpl> FServer;
  net::io_context& FIo;
  beast::tcp_stream FStream;
  net::steady_timer FTimer;  // for FDeadline; a read's is answered with 408
  beast::flat_buffer FBuffer;
  std::optional<TParser> FParser;
  THttpRequest FRequest;
  const TRoute* FRoute = nullptr;
  std::string FAddress, FContinue;
  std::size_t FLeft;
  TState FState = TState::Waiting;
  bool FTimedOut = false, FSlotReleased = false, FTimerSet = false;
  Clock::time_point FWaitEnd, FHeadEnd, FRequestEnd, FDeadline = Clock::time_point::max();
};

void TGatewayHttpServer::TImpl::Accept() {
  TLoop& loop = *Loops[NextLoop++ % Loops.size()];
  Acceptor->async_accept(loop.Io, [self = shared_from_this(), &loop](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !self->Acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors, say: try again shortly rather than spin.
      self->AcceptRetry->expires_after(100ms);
      self->AcceptRetry->async_wait([self](beast::error_code e) {
        if (!e && self->Acceptor->is_open()) self->Accept();
      });
      return;
    }
    self->Accepted(loop.Io, std::move(socket));
    self->Accept();
  });
}

void TGatewayHttpServer::TImpl::Accepted(net::io_context& io, tcp::socket socket) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) return;
  std::string address = peer.address().to_string();
  std::shared_ptr<TConnection> c;
  {
    std::lock_guard lock(Lock);
    std::size_t& n = PerAddress[address];
    if (n >= Limits.ConnectionsPerAddress) {
      socket.close(ec);  // one address may not crowd out the others
      return;
    }
    ++n;
    c = std::make_shared<TConnection>(shared_from_this(), io, std::move(socket), std::move(address));
    Live.emplace(c.get(), c);
  }
  net::dispatch(c->Executor(), [c] { c->Start(); });
}

TGatewayHttpServer::TGatewayHttpServer(THttpLimits limits) : F(std::make_shared<TImpl>(limits)) {}

TGatewayHttpServer::~TGatewayHttpServer() { Stop(); }

void TGatewayHttpServer::Get(std::string path, THttpHandler handler, TRun run) {
  F->AddRoute("GET", std::move(path), std::move(handler), run == TRun::Inline);
}

void TGatewayHttpServer::Post(std::string path, THttpHandler handler, TRun run) {
  F->AddRoute("POST", std::move(path), std::move(handler), run == TRun::Inline);
}

void TGatewayHttpServer::ClientOf(std::function<std::string(const THttpRequest&)> client) {
  F->Client = std::move(client);
}

std::size_t TGatewayHttpServer::OpenConnections() const {
  std::lock_guard lock(F->Lock);
  return F->Live.size();
}

void TGatewayHttpServer::Screen(THttpScreen screen) { F->HeadScreen = std::move(screen); }
void TGatewayHttpServer::ScreenBody(THttpScreen screen) { F->BodyScreen = std::move(screen); }
void TGatewayHttpServer::OnRefused(std::function<void(THttpFault, const THttpRequest&, THttpResponse&)> page) {
  F->RefusedPage = std::move(page);
}
void TGatewayHttpServer::OnFailure(std::function<void(const std::string&, THttpResponse&)> page) { F->FailurePage = std::move(page); }
void TGatewayHttpServer::OnAnswer(THttpHandler answered) { F->Answered = std::move(answered); }

int TGatewayHttpServer::Bind(const std::string& host, int port) {
  const std::string where = host + ":" + std::to_string(port);
  beast::error_code ec;
  net::io_context& io = F->Loops.front()->Io;
  tcp::resolver resolver(io);
  const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) throw EOSError("Cannot listen on " + where + ": " + ec.message());
  const tcp::endpoint endpoint = found.begin()->endpoint();
  auto& a = F->Acceptor.emplace(io);
  // SO_REUSEADDR only: with SO_REUSEPORT, Linux may give a bind to port 0 a
  // port that another listener already holds and share the connections out.
  if (a.open(endpoint.protocol(), ec) || a.set_option(tcp::acceptor::reuse_address(true), ec) || a.bind(endpoint, ec) ||
      a.listen(net::socket_base::max_listen_connections, ec)) {
    F->Acceptor.reset();
    throw EOSError("Cannot listen on " + where + ": " + ec.message());
  }
  F->AcceptRetry.emplace(a.get_executor());
  return a.local_endpoint().port();
}

void TGatewayHttpServer::Serve() {
  if (!F->Acceptor || F->Serving) return;
  F->Serving = true;
  F->Workers.emplace(std::max<std::size_t>(1, F->Limits.Workers));
  F->Stopping = false;
  F->Accept();
  for (auto& loop : F->Loops) {
    loop->Work.emplace(loop->Io.get_executor());
    loop->Thread = std::thread([&io = loop->Io] { io.run(); });
  }
}

void TGatewayHttpServer::Stop() {
  if (!F->Serving) return;
  F->Stopping = true;
  net::post(F->Acceptor->get_executor(), [impl = F] {
    beast::error_code ec;
    impl->Acceptor->close(ec);
    impl->AcceptRetry->cancel();
  });
  std::vector<std::shared_ptr<TImpl::TConnection>> live;
  {
    std::lock_guard lock(F->Lock);
    for (auto& [raw, weak] : F->Live)
      if (auto c = weak.lock()) live.push_back(std::move(c));
  }
  for (auto& c : live) c->Stop();
  live.clear();
  // Each thread ends once its connections have.
  for (auto& loop : F->Loops) loop->Work.reset();
  for (auto& loop : F->Loops) loop->Thread.join();
  F->Workers->Join();
  F->Workers.reset();
  F->Acceptor.reset();
  F->AcceptRetry.reset();
  for (auto& loop : F->Loops) loop->Io.restart();
  F->Serving = false;
}
