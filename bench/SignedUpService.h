#pragma once
// The posting gateway on loopback for a benchmark, and a signed-up user of it:
// the composer points at it and asks nothing at start.
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/kit/GatewayProcess.h"
#include "tests/kit/TempDir.h"
#include "transport/CookieJar.h"

class TSignedUpService {
public:
  TSignedUpService()
      : FGateway(GATEWAY_EXECUTABLE,
                 {"--listen", "127.0.0.1:0", "--spool", FSpool.Path() + "/spool", "--no-registration"}) {
    if (!Ok()) return;
    setenv("PELLOMAR_SERVICE_HOST", ("127.0.0.1:" + std::to_string(FGateway.Port())).c_str(), 1);
    TCookie cookie;
    cookie.Domain = "127.0.0.1";
    cookie.Name = "CVREG";
    cookie.Value = "bench";
    // A session cookie would end with this process; the composer's runs need it kept.
    cookie.Expires = std::time(nullptr) + 365 * 24 * 3600;
    StoreCookie(cookie);
  }
  bool Ok() const { return FGateway.Port() != 0; }

private:
  TTempDir FSpool;
  TGatewayProcess FGateway;
};
