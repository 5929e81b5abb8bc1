#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gateway/HostCheck.h"
#include "gateway/HttpLimits.h"
#include "gateway/MailCopies.h"
#include "gateway/Nntp.h"
#include "gateway/RateLimiter.h"

inline constexpr std::size_t MaxRequestBody = 1024 * 1024;

struct TGatewayOptions {
  std::string SpoolFolder;          // empty: DefaultSpoolFolder(); also holds the registrations
  bool Registration = true;         // false: posts need no registration cookie
  TRateLimit PostLimit = kDefaultPostLimit;            // sends per registration
  int SignUpsPerHour = kDefaultSignUpsPerHour;         // per client address; 0: no limit
  std::function<void(const std::string&)> AccessLog;  // gets each request's line; empty: none
  std::function<std::time_t()> Clock;                 // for the limits; empty: the system's
  std::optional<TNntpTarget> Nntp;  // set: articles go to this news server instead of the spool
  std::string Domain;               // right side of Message-IDs; empty: this machine's name
  std::size_t MaxArticleOctets = DefaultMaxArticleOctets;  // the spool's limit; a server has its own
  TSmtpRelay Smtp;                  // Host empty: CC addresses get no mail copies
  THttpLimits Limits;
  std::vector<TPublicUrl> PublicUrls;       // names users reach the gateway by; https ones make cookies Secure
  std::vector<std::string> TrustedProxies;  // "ADDRESS[/PREFIX]" whose Forwarded and X-Forwarded-For count
  std::string MetricsHost;                  // set: /metrics is served there, on MetricsPort (0: any free one)
  int MetricsPort = 0;
};

// How long a resend of the same form reuses the first send's Message-ID.
inline constexpr int ResendWindowSeconds = 15 * 60;

// The posting gateway's HTTP service. Start serves on a background thread, so
// tests and the executable use it alike:
//   TGateway g({.SpoolFolder = dir, .Registration = false});
//   const int port = g.Start("127.0.0.1", 0);   // 0: any free port
class TGateway {
public:
  explicit TGateway(TGatewayOptions options);
  ~TGateway();
  TGateway(const TGateway&) = delete;
  TGateway& operator=(const TGateway&) = delete;

  // Binds and starts serving; the bound port. Throws EOSError when it cannot bind.
  int Start(const std::string& host, int port);
  void Stop();
  int Port() const;
  int MetricsPort() const;  // 0 when there is no metrics listener
  const std::string& SpoolFolder() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};
