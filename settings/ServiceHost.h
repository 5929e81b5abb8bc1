#pragma once
#include <string>

#include "support/core/Texts.h"

// The posting service's address: PELLOMAR_SERVICE_HOST when set, else the
// configuration's ServiceHost, else the built-in default. Read afresh at every
// use. A text is "https://host[:port]", "http://host[:port]" or a bare
// "host[:port]", which means HTTPS unless the host is on this machine: the
// registration cookie and every article cross the network.
struct TServiceAddress {
  std::string Scheme = "https";
  std::string Host;
  int Port = 443;
  bool Valid = false;
};

// Parses one address text; Valid is false for a scheme other than http or
// https, a path, a missing host or a bad port.
TServiceAddress ParseServiceAddress(const std::string& text);
// A loopback name or address: localhost, 127.0.0.0/8, ::1.
bool IsLoopbackHost(const std::string& host);

std::string ServiceHostSetting();       // the raw text in force
TServiceAddress ServiceAddress();       // parsed
// "scheme://host[:port]" + path; empty for an address that does not parse.
std::string ServiceUrl(const std::string& path = std::string());
// The origin pages of the service come from: "scheme://host[:port]".
std::string ServiceOrigin();

// Setup's refusal of an address that does not parse.
inline constexpr const char* kBadServiceAddressText = TEXT_NOOP(
    "ServiceHost", "The posting service's address must be https://host[:port], http://host[:port] or host[:port]");

// The service's sign-up page, on its host.
inline constexpr const char* kSignUpPath = "/rg_enter.xp";
