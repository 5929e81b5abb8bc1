#include "BuildConfig.h"
#include "settings/ServiceHost.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdlib>

#include "settings/ProgramConfig.h"
#include "support/core/StrUtils.h"

namespace {

// "[v6]:port", "host:port" or a bare host into a; false when malformed.
bool ParseHostPort(const std::string& s, TServiceAddress& a) {
  std::string port;
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    if (close == std::string::npos) return false;
    a.Host = s.substr(1, close - 1);
    if (close + 1 < s.size()) {
      if (s[close + 1] != ':') return false;
      port = s.substr(close + 2);
      if (port.empty()) return false;
    }
  } else {
    const auto colon = s.rfind(':');
    if (colon != std::string::npos && s.find(':') == colon) {
      a.Host = s.substr(0, colon);
      port = s.substr(colon + 1);
      if (port.empty()) return false;
    } else {
      a.Host = s;  // a name, or a bare IPv6 address
    }
  }
  if (a.Host.empty()) return false;
  for (const char c : a.Host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return false;
  if (!port.empty()) {
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    if (!end || *end != '\0' || port[0] == '-' || port[0] == '+' || p <= 0 || p >= 65536) return false;
    a.Port = static_cast<int>(p);
  }
  return true;
}

bool StartsWithNoCase(const std::string& s, const char* prefix, std::size_t n) {
  return s.size() >= n && ::strncasecmp(s.c_str(), prefix, n) == 0;
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  if (::strcasecmp(host.c_str(), "localhost") == 0) return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

TServiceAddress ParseServiceAddress(const std::string& text) {
  TServiceAddress a;
  std::string rest = Trim(text);
  bool explicitScheme = false;
  if (StartsWithNoCase(rest, "https://", 8)) {
    rest.erase(0, 8);
    explicitScheme = true;
  } else if (StartsWithNoCase(rest, "http://", 7)) {
    a.Scheme = "http";
    rest.erase(0, 7);
    explicitScheme = true;
  } else if (rest.find("://") != std::string::npos) {
    return a;  // another scheme
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  a.Port = 0;  // none given yet
  if (!ParseHostPort(rest, a)) return a;
  if (!explicitScheme && IsLoopbackHost(a.Host)) a.Scheme = "http";
  if (a.Port == 0) a.Port = a.Scheme == "https" ? 443 : 80;
  a.Valid = true;
  return a;
}

std::string ServiceHostSetting() {
  const char* env = std::getenv("PELLOMAR_SERVICE_HOST");
  std::string s = env ? Trim(env) : std::string();
  if (s.empty()) s = Trim(ProgramConfig().ServiceHost);
  return s.empty() ? std::string(PELLOMAR_SERVICE_DEFAULT) : s;
}

TServiceAddress ServiceAddress() { return ParseServiceAddress(ServiceHostSetting()); }

std::string ServiceOrigin() {
  const TServiceAddress a = ServiceAddress();
  if (!a.Valid) return {};
  std::string url = a.Scheme + "://";
  // A literal IPv6 address needs its brackets back.
  const bool bracket = a.Host.find(':') != std::string::npos;
  if (bracket) url += '[';
  url += a.Host;
  if (bracket) url += ']';
  if (a.Port != (a.Scheme == "https" ? 443 : 80)) {
    url += ':';
    url += std::to_string(a.Port);
  }
  return url;
}

std::string ServiceUrl(const std::string& path) {
  const std::string origin = ServiceOrigin();
  return origin.empty() ? origin : origin + path;
}
