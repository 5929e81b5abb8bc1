#pragma once
#include <string>

// The posting service's address: PELLOMAR_SERVICE_HOST ("host" or "host:port")
// when set, else the built-in default. Read afresh at every use.
struct TServiceAddress {
  std::string Host;
  int Port = 80;
};

std::string ServiceHostSetting();       // the raw "host[:port]" text
TServiceAddress ServiceAddress();       // parsed; a missing port is 80
std::string ServiceUrl(const std::string& path = std::string());  // "http://host[:port]" + path

// The service's sign-up page, on its host.
inline constexpr const char* kSignUpPath = "/rg_enter.xp";
