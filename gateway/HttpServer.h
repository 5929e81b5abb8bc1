#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gateway/HttpLimits.h"
#include "gateway/HttpMessage.h"

// Why the server refused a request before a route saw it.
enum class THttpFault {
  Malformed,     // not HTTP as the server reads it
  NoColon,       // a header line without a colon
  FoldedLine,    // a header line that continues the one before (obs-fold)
  ControlByte,   // a NUL or other control byte in a header
  HeadTooLarge,  // request line and headers over the limit
  TargetTooLong,
  CutShort,      // the client ended the body early
  TimedOut,      // the request came too slowly
  TooLarge,      // the body is over the limit
  NoRoute,
};

using THttpHandler = std::function<void(const THttpRequest&, THttpResponse&)>;
// Set: the request is refused with this answer before its body is read.
using THttpScreen = std::function<std::optional<THttpResponse>(const THttpRequest&)>;

// The gateway's HTTP/1.1 server: Boost.Beast's parser on Boost.Asio sockets,
// driven asynchronously by a fixed pool of threads, each with an event loop
// of its own and its share of the connections, so idle or slow clients cost
// memory, not threads. Routes run on a pool of workers of their own,
// since a route may wait for a news server. Any answer with a status of 400
// or more ends the connection: a body left unread is no request.
class TGatewayHttpServer {
public:
  explicit TGatewayHttpServer(THttpLimits limits = {});
  ~TGatewayHttpServer();
  TGatewayHttpServer(const TGatewayHttpServer&) = delete;
  TGatewayHttpServer& operator=(const TGatewayHttpServer&) = delete;

  // Where a route runs: a worker for one that may wait (a disk, a news
  // server), the socket's own thread for one that only makes a page.
  enum class TRun { Worker, Inline };
  // A path ending in '*' takes every path that begins with what stands before it.
  void Get(std::string path, THttpHandler handler, TRun run = TRun::Worker);
  void Post(std::string path, THttpHandler handler, TRun run = TRun::Worker);

  // The client's address for remote_addr, once the head is read.
  void ClientOf(std::function<std::string(const THttpRequest&)> client);
  void Screen(THttpScreen screen);      // every request's head, before routing
  void ScreenBody(THttpScreen screen);  // the head of a request for a route, before its body is read
  // The page of a request that the server refused; the status is set.
  void OnRefused(std::function<void(THttpFault, const THttpRequest&, THttpResponse&)> page);
  // A route that threw.
  void OnFailure(std::function<void(const std::string& what, THttpResponse&)> page);
  // Every answer once made, before it is sent, on the thread that made it.
  void OnAnswer(THttpHandler answered);

  // The bound port (port 0: any free one); throws EOSError. Serve starts
  // taking its connections.
  int Bind(const std::string& host, int port);
  void Serve();
  // Takes no more connections and no more requests, lets the requests whose
  // heads have come finish, and returns when every connection has closed.
  void Stop();
  std::size_t OpenConnections() const;

private:
  struct TImpl;
  std::shared_ptr<TImpl> F;
};
