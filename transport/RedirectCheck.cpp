/*
 * Judges a redirect by the parsed origin of its target rather than by its text. TargetOrigin has
 * libcurl's URL parser resolve the location against the answering address. RedirectRefusal then
 * tests the result in order: it parses, it has a web scheme, it does not step down from HTTPS, and
 * for 307 and 308 it has the service's origin. The first test that fails decides the code.
 */
#include "transport/RedirectCheck.h"

#include <strings.h>

#include <cstdlib>
#include <memory>

#include "transport/CurlLibrary.h"
#include "transport/NetworkErrors.h"

namespace {

constexpr long kTemporaryRedirect = 307;
constexpr long kPermanentRedirect = 308;

struct TUrlFree {
  void operator()(CURLU* u) const { Curl().UrlCleanup(u); }
};

struct TOrigin {
  std::string Scheme;
  std::string Host;
  long Port = 0;
};

std::string Part(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  // The flag fills in the scheme's default port, so an https address that names no port gives 443
  // and matches a service port of 443.
  if (Curl().UrlGet(u, part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK || !text) return {};
  std::string s = text;
  Curl().Free(text);
  return s;
}

// The target's origin, with a relative location resolved against from;
// false when it does not parse.
bool TargetOrigin(const std::string& from, const std::string& location, TOrigin& out) {
  const std::unique_ptr<CURLU, TUrlFree> u(Curl().UrlInit());
  if (!u) return false;
  if (Curl().UrlSet(u.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK) return false;
  // Set on a handle that already holds from, a relative location such as "/b" keeps its scheme and
  // host. The flag lets unknown schemes parse, so the caller can refuse them as a scheme change
  // instead of an invalid answer.
  if (Curl().UrlSet(u.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  char* scheme = nullptr;
  if (Curl().UrlGet(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return false;
  out.Scheme = scheme;
  Curl().Free(scheme);
  out.Host = Part(u.get(), CURLUPART_HOST);
  // An IPv6 host comes in brackets; "[::1]" is compared as "::1".
  if (out.Host.size() > 2 && out.Host.front() == '[' && out.Host.back() == ']') out.Host = out.Host.substr(1, out.Host.size() - 2);
  const std::string port = Part(u.get(), CURLUPART_PORT);
  out.Port = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
  return true;
}

bool IsScheme(const std::string& s, const char* scheme) { return ::strcasecmp(s.c_str(), scheme) == 0; }

}  // namespace

std::uint32_t RedirectRefusal(long status, const std::string& from, const std::string& location,
                              const TServiceAddress& service) {
  TOrigin to;
  if (!TargetOrigin(from, location, to)) return kInetInvalidServerResponse;
  if (!IsScheme(to.Scheme, "http") && !IsScheme(to.Scheme, "https")) return kInetRedirectSchemeChange;
  if (IsScheme(to.Scheme, "http") && from.size() >= 8 && ::strncasecmp(from.c_str(), "https://", 8) == 0)
    return kInetHttpsToHttpRedirect;
  if (status == kTemporaryRedirect || status == kPermanentRedirect) {
    // With the service on port 443, a 307 to port 8443 of the same host is refused, while a 303 to
    // it passes.
    const bool same = IsScheme(to.Scheme, service.Scheme.c_str()) && ::strcasecmp(to.Host.c_str(), service.Host.c_str()) == 0 &&
                      to.Port == service.Port;
    if (!same) return kInetNotRedirected;
  }
  return 0;
}
