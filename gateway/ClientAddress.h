#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "gateway/HttpMessage.h"

// The peers whose word on the client's address counts: reverse proxies of
// the site's own, as "ADDRESS[/PREFIX]", IPv4 or IPv6.
class TTrustedProxies {
public:
  TTrustedProxies() = default;
  // Throws std::invalid_argument with a one-line reason.
  explicit TTrustedProxies(const std::vector<std::string>& networks);
  static bool IsNetwork(std::string_view text);

  bool Empty() const { return FNetworks.empty(); }
  bool Contains(std::string_view address) const;

private:
  struct TNetwork {
    unsigned char Bytes[16];
    int Length;  // 4 or 16
    int Prefix;
  };
  std::vector<TNetwork> FNetworks;
};

// Who sent the request: the peer (peer_addr), or, when the peer is a trusted proxy, the
// right-most hop of Forwarded (or else X-Forwarded-For) that is not one.
// Headers from any other peer are ignored, since anyone can send them.
std::string ClientAddress(const THttpRequest& req, const TTrustedProxies& trusted);
