#include "gateway/ClientAddress.h"

#include <arpa/inet.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "support/core/StrUtils.h"

namespace {
// An address's bytes; an IPv4 address mapped into IPv6 counts as IPv4.
bool Parse(std::string_view text, unsigned char bytes[16], int& length) {
  const std::string s(text);
  if (::inet_pton(AF_INET, s.c_str(), bytes) == 1) {
    length = 4;
    return true;
  }
  if (::inet_pton(AF_INET6, s.c_str(), bytes) != 1) return false;
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, mapped, 12) == 0) {
    std::memmove(bytes, bytes + 12, 4);
    length = 4;
  } else {
    length = 16;
  }
  return true;
}

// The address in one hop as a proxy writes it: "192.0.2.7", "192.0.2.7:4711",
// "[2001:db8::1]:4711", "2001:db8::1", maybe quoted; none for "unknown" and the like.
std::optional<std::string> HopAddress(std::string_view hop) {
  std::string h = Trim(hop);
  if (h.size() >= 2 && h.front() == '"' && h.back() == '"') h = h.substr(1, h.size() - 2);
  if (!h.empty() && h.front() == '[') {
    const auto close = h.find(']');
    if (close == std::string::npos) return std::nullopt;
    h = h.substr(1, close - 1);
  } else if (std::count(h.begin(), h.end(), ':') == 1) {
    h = h.substr(0, h.find(':'));
  }
  unsigned char b[16];
  int length = 0;
  if (!Parse(h, b, length)) return std::nullopt;
  char text[INET6_ADDRSTRLEN] = "";
  ::inet_ntop(length == 4 ? AF_INET : AF_INET6, b, text, sizeof text);
  return std::string(text);
}

std::vector<std::string> Split(std::string_view s, char at) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    auto end = s.find(at, pos);
    if (end == std::string_view::npos) end = s.size();
    parts.emplace_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// The hops, first to last, from every header of that name.
std::vector<std::string> Hops(const THttpRequest& req, bool forwarded) {
  std::vector<std::string> hops;
  for (auto [it, end] = req.headers.equal_range(forwarded ? "Forwarded" : "X-Forwarded-For"); it != end; ++it)
    for (const auto& element : Split(it->second, ',')) {
      if (!forwarded) {
        hops.push_back(element);
        continue;
      }
      std::string hop;  // an element without "for=" names no client
      for (const auto& pair : Split(element, ';')) {
        const std::string p = Trim(pair);
        if (AsciiLower(p.substr(0, 4)) == "for=") hop = p.substr(4);
      }
      hops.push_back(hop);
    }
  return hops;
}
}  // namespace

TTrustedProxies::TTrustedProxies(const std::vector<std::string>& networks) {
  for (const auto& n : networks) {
    const auto slash = n.find('/');
    TNetwork net{};
    if (!Parse(std::string_view(n).substr(0, slash), net.Bytes, net.Length))
      throw std::invalid_argument("\"" + n + "\" is not an address or a network such as 10.0.0.0/8");
    net.Prefix = net.Length * 8;
    if (slash != std::string::npos) {
      const std::string p = n.substr(slash + 1);
      if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) > net.Length * 8)
        throw std::invalid_argument("\"" + n + "\" has no valid prefix length");
      net.Prefix = std::stoi(p);
    }
    FNetworks.push_back(net);
  }
}

bool TTrustedProxies::IsNetwork(std::string_view text) {
  try {
    TTrustedProxies t({std::string(text)});
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

bool TTrustedProxies::Contains(std::string_view address) const {
  unsigned char b[16];
  int length = 0;
  if (!Parse(address, b, length)) return false;
  for (const auto& n : FNetworks) {
    if (n.Length != length) continue;
    const int whole = n.Prefix / 8, rest = n.Prefix % 8;
    if (std::memcmp(n.Bytes, b, static_cast<std::size_t>(whole)) != 0) continue;
    if (rest && ((n.Bytes[whole] ^ b[whole]) & (0xff << (8 - rest)) & 0xff)) continue;
    return true;
  }
  return false;
}

std::string ClientAddress(const THttpRequest& req, const TTrustedProxies& trusted) {
  std::string client = req.peer_addr;
  if (!trusted.Contains(client)) return client;
  const bool forwarded = req.has_header("Forwarded");
  const std::vector<std::string> hops = Hops(req, forwarded);
  for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
    const auto address = HopAddress(*it);
    if (!address) return client;  // a hop that names nobody: the last proxy that did is what is known
    client = *address;
    if (!trusted.Contains(client)) return client;
  }
  return client;
}
