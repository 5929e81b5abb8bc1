#include "BuildConfig.h"
#include "settings/ServiceHost.h"

#include <cstdlib>

#include "support/core/StrUtils.h"

std::string ServiceHostSetting() {
  const char* env = std::getenv("PELLOMAR_SERVICE_HOST");
  std::string s = env ? Trim(env) : std::string();
  return s.empty() ? std::string(PELLOMAR_SERVICE_DEFAULT) : s;
}

TServiceAddress ServiceAddress() {
  TServiceAddress a;
  const std::string s = ServiceHostSetting();
  // "[v6]:port", "host:port" or a bare host.
  std::size_t colon = std::string::npos;
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    a.Host = s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < s.size() && s[close + 1] == ':') colon = close + 1;
  } else {
    colon = s.rfind(':');
    if (colon != std::string::npos && s.find(':') != colon) colon = std::string::npos;  // bare IPv6
    a.Host = s.substr(0, colon);
  }
  if (colon != std::string::npos) {
    char* end = nullptr;
    const long port = std::strtol(s.c_str() + colon + 1, &end, 10);
    if (end && *end == '\0' && port > 0 && port < 65536) a.Port = static_cast<int>(port);
  }
  return a;
}

std::string ServiceUrl(const std::string& path) {
  const TServiceAddress a = ServiceAddress();
  std::string url = "http://";
  // A literal IPv6 address needs its brackets back.
  const bool bracket = a.Host.find(':') != std::string::npos;
  if (bracket) url += '[';
  url += a.Host;
  if (bracket) url += ']';
  if (a.Port != 80) {
    url += ':';
    url += std::to_string(a.Port);
  }
  url += path;
  return url;
}
