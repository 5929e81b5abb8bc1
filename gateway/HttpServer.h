#pragma once
#include <httplib.h>

#include "gateway/HttpLimits.h"

// httplib's server with its own connection loop: a time limit for each
// request's reads as a whole (httplib's own is per read), pipelined requests
// kept (httplib drops what it read ahead), an answer to a client that only
// half-closed, a listen queue for bursts, and a worker pool that grows.
class THttpServer : public httplib::Server {
public:
  explicit THttpServer(THttpLimits limits = {});
  ~THttpServer() override;

  // After a bind: room for a burst of connections that are not yet accepted.
  void WidenListenQueue();

  // About the request that the calling worker thread is serving.
  static bool HeaderLineMalformed();  // a header line without a colon
  static bool ReadTimedOut();         // a time limit ended a read

private:
  class TPool;
  bool process_and_close_socket(socket_t sock) override;

  THttpLimits FLimits;
  TPool* FPool = nullptr;  // owned by httplib, which makes and deletes it per listen
};
