#include "gateway/HostCheck.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>

#include "support/core/StrUtils.h"

namespace {
bool IsV4(const std::string& s) {
  in_addr a{};
  return ::inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// "[...]" holding an IPv6 address.
bool IsBracketedV6(const std::string& s) {
  in6_addr a{};
  return s.size() > 2 && s.front() == '[' && s.back() == ']' &&
         ::inet_pton(AF_INET6, s.substr(1, s.size() - 2).c_str(), &a) == 1;
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "[::1]" || (IsV4(host) && host.rfind("127.", 0) == 0);
}
}  // namespace

THostCheck::THostCheck(std::string_view listenHost, int port) : FPort(port) {
  std::string host = AsciiLower(listenHost);
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  if (host.empty() || host == "0.0.0.0" || host == "[::]") {
    FAnyAddress = true;
    char name[256] = "";
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) FNames.push_back(AsciiLower(name));
    FNames.push_back("localhost");
    return;
  }
  FNames.push_back(host);
  if (IsLoopback(host))
    for (const char* name : {"localhost", "127.0.0.1", "[::1]"})
      if (host != name) FNames.emplace_back(name);
}

bool THostCheck::IsOwnAuthority(std::string_view authority, int defaultPort) const {
  std::string_view name = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    name = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    name = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.find(':') != std::string_view::npos) return false;
  }
  int p = defaultPort;
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
    p = std::stoi(std::string(port));
  }
  if (name.empty()) return false;
  const std::string n = AsciiLower(name);
  // A Host header without a port came by the public URL's scheme, whichever it is.
  for (const auto& u : FPublic)
    if (n == u.Host && (p == u.Port || (port.empty() && defaultPort == 0 && u.Port == (u.Https() ? 443 : 80))))
      return true;
  if (port.empty() && defaultPort == 0) p = 80;
  if (p != FPort) return false;
  if (std::find(FNames.begin(), FNames.end(), n) != FNames.end()) return true;
  return FAnyAddress && (IsV4(n) || IsBracketedV6(n));
}

bool THostCheck::IsOwnHost(std::string_view host) const { return IsOwnAuthority(host, 0); }

void THostCheck::AddPublic(const TPublicUrl& url) { FPublic.push_back(url); }

std::optional<TPublicUrl> ParsePublicUrl(std::string_view url) {
  TPublicUrl u;
  if (url.rfind("https://", 0) == 0) {
    u.Scheme = "https";
    u.Port = 443;
  } else if (url.rfind("http://", 0) == 0) {
    u.Scheme = "http";
    u.Port = 80;
  } else {
    return std::nullopt;
  }
  url.remove_prefix(u.Scheme.size() + 3);
  if (!url.empty() && url.back() == '/') url.remove_suffix(1);
  std::string_view name = url;
  if (!url.empty() && url.front() == '[') {
    const auto close = url.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    name = url.substr(0, close + 1);
    url.remove_prefix(close + 1);
  } else {
    name = url.substr(0, url.find(':'));
    url.remove_prefix(name.size());
  }
  if (!url.empty()) {
    if (url.front() != ':' || url.size() < 2 || url.size() > 6 ||
        url.find_first_not_of("0123456789", 1) != std::string_view::npos)
      return std::nullopt;
    u.Port = std::stoi(std::string(url.substr(1)));
    if (u.Port < 1 || u.Port > 65535) return std::nullopt;
  }
  u.Host = AsciiLower(name);
  if (u.Host.empty() || u.Host.find_first_of("/?#@ \t") != std::string::npos) return std::nullopt;
  if (u.Host.front() == '[' && !IsBracketedV6(u.Host)) return std::nullopt;
  return u;
}

bool THostCheck::IsOwnUrl(std::string_view url, bool pathAllowed) const {
  int defaultPort;
  if (url.rfind("http://", 0) == 0) {
    url.remove_prefix(7);
    defaultPort = 80;
  } else if (url.rfind("https://", 0) == 0) {
    url.remove_prefix(8);
    defaultPort = 443;
  } else {
    return false;  // "null" too: a sandboxed or local page
  }
  const auto end = url.find_first_of("/?#");
  if (end != std::string_view::npos && !pathAllowed) return false;
  const std::string_view authority = url.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return false;
  return IsOwnAuthority(authority, defaultPort);
}

bool THostCheck::IsOwnOrigin(std::string_view origin) const { return IsOwnUrl(origin, false); }

bool THostCheck::IsOwnReferer(std::string_view url) const { return IsOwnUrl(url, true); }
