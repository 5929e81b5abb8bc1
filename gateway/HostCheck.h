#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A name by which users reach the gateway: "https://post.example.org",
// "http://news.example.org:8080/".
struct TPublicUrl {
  std::string Scheme;  // "http" or "https"
  std::string Host;    // lower case; an IPv6 address in brackets
  int Port = 0;        // the scheme's own when the URL names none
  bool Https() const { return Scheme == "https"; }
};
std::optional<TPublicUrl> ParsePublicUrl(std::string_view url);

// Which Host, Origin and Referer values name this gateway. A page of another
// site must not post through it, and a name of another site that resolves to
// it (DNS rebinding) must not reach it.
class THostCheck {
public:
  THostCheck() = default;  // names nothing
  // The address the gateway listens on: its text as given and its port. On
  // loopback, "localhost" is one too; on every address (0.0.0.0, ::), any
  // address literal, "localhost" and this machine's name.
  THostCheck(std::string_view listenHost, int port);

  // Users reach the gateway by this name too (behind a proxy, say).
  void AddPublic(const TPublicUrl& url);

  bool IsOwnHost(std::string_view host) const;      // a Host header: "name[:port]", "[v6][:port]"
  bool IsOwnOrigin(std::string_view origin) const;  // "http://name[:port]"; "null" is not
  bool IsOwnReferer(std::string_view url) const;

private:
  bool IsOwnAuthority(std::string_view authority, int defaultPort) const;
  bool IsOwnUrl(std::string_view url, bool pathAllowed) const;

  std::vector<std::string> FNames;  // lower case; an IPv6 address in brackets
  std::vector<TPublicUrl> FPublic;
  bool FAnyAddress = false;
  int FPort = -1;
};
