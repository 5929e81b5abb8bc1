// The gateway as a site publishes it: behind a real nginx with TLS under its
// public name, posting to a real INN, watched through /healthz and /metrics.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "gateway/Gateway.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/NginxFront.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/StrUtils.h"

namespace {
// Sends requests with the curl program through nginx and TLS to a gateway and reads the answers,
// the access log and the metrics. Curl and RunCommand run a shell command and return its output as
// a TCurl, which finds the status and header fields in it. GatewayBehindNginx sets up INN, gateway
// and nginx, each needing the port of the one before; ShippedNginxSite does without INN and runs
// the site file. The tests tell clients apart by the loopback address curl sends from, and look
// for those addresses in the log, which is guarded by a lock.
struct TCurl {
  int Exit = -1;
  std::string Out;  // head and body (-i)
  // The number after the first space, so "HTTP/2 200" gives 200. Output that does not start with a
  // status line, such as curl's own error text, gives 0.
  int Status() const { return Out.rfind("HTTP/", 0) == 0 ? std::atoi(Out.c_str() + Out.find(' ') + 1) : 0; }
  std::string Header(const std::string& name) const {
    // Names are compared in lower case because HTTP/2 sends them so, while the value is cut from
    // the original text and keeps its case. The leading CR LF ties the match to the start of a
    // line.
    const std::string key = "\r\n" + AsciiLower(name) + ": ";
    // Only the part before the blank line, so that text in the body is not taken for a header.
    const std::string lower = AsciiLower(Out.substr(0, Out.find("\r\n\r\n")));
    const auto at = lower.find(key);
    if (at == std::string::npos) return {};
    const auto start = at + key.size();
    return Out.substr(start, Out.find("\r\n", start) - start);
  }
};

// A command line of the test's own making (no outside text reaches the shell).
TCurl RunCommand(const std::string& command) {
  TCurl r;
  // Error output joins the normal output, so a failed check that prints Out also shows why the
  // command failed.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char b[4096];
  std::size_t n;
  while ((n = std::fread(b, 1, sizeof b, p)) > 0) r.Out.append(b, n);
  // Waits for the command to end. One that did not exit by itself, for instance killed by a
  // signal, leaves Exit at -1.
  const int status = ::pclose(p);
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The head must be in the output (-i) for Status and Header to work, and the time limit turns a
// hanging server into a failed test.
TCurl Curl(const std::string& args) { return RunCommand("curl -sS -i --max-time 20 " + args); }

class GatewayBehindNginx : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = FInn.Start({"test.one"}); !why.empty()) GTEST_SKIP() << "INN: " << why;
    TGatewayOptions o;
    o.SpoolFolder = FDir.Path() + "/spool";
    o.Nntp = LoopbackNntp(FInn.Port());
    // With one sign-up an hour, a second one from the same address is already over the limit.
    o.SignUpsPerHour = 1;
    o.PublicUrls = {*ParsePublicUrl("https://post.example.org")};
    // nginx reaches the gateway from this address, so only its word about the client counts.
    o.TrustedProxies = {"127.0.0.1"};
    o.MetricsHost = "127.0.0.1";
    // The gateway may call this while a test reads the log, hence the lock here and in Log.
    o.AccessLog = [this](const std::string& line) {
      std::lock_guard lock(FLogLock);
      FLog += line;
    };
    FGateway = std::make_unique<TGateway>(o);
    const int port = FGateway->Start("127.0.0.1", 0);
    if (const std::string why = FFront.Start({.Upstreams = {"127.0.0.1:" + std::to_string(port)}, .Tls = true});
        !why.empty())
      GTEST_SKIP() << "nginx: " << why;
  }

  // A request through the front from `from` (a loopback address), as a browser on post.example.org.
  TCurl Front(const std::string& path, const std::string& from, const std::string& more = "") {
    // --interface sets the address curl sends from; on Linux the whole 127 network is loopback, so
    // each test client can have its own. The Host header is given by hand because the URL is that
    // of the test's nginx, not the public name.
    return Curl("--cacert " + FFront.CertFile() + " --interface " + from +
                " -H 'Host: post.example.org' -H 'Origin: https://post.example.org' " + more + " " + FFront.Url() + path);
  }
  std::string Log() {
    std::lock_guard lock(FLogLock);
    return FLog;
  }

  TTempDir FDir;
  TInnServer FInn;
  std::unique_ptr<TGateway> FGateway;
  TNginxFront FFront;
  std::mutex FLogLock;
  std::string FLog;
};

// The body goes to the shell in single quotes, so it must not contain one; PostBody's values are
// safe to quote this way as Enc lets only letters pass. --data also makes curl send a POST.
std::string Form(const std::string& body) { return "-H 'Content-Type: application/x-www-form-urlencoded' --data '" + body + "'"; }

TEST_F(GatewayBehindNginx, SignUpPreviewAndSendWorkUnderThePublicNameWithTheClientsAddress) {
  const TCurl page = Front("/rg_enter.xp", "127.0.0.5");
  ASSERT_EQ(page.Exit, 0) << page.Out;
  EXPECT_EQ(page.Status(), 200) << page.Out;
  EXPECT_NE(page.Out.find("action=\"/rg_enter.xp\""), std::string::npos);
  EXPECT_EQ(page.Header("Content-Security-Policy"),
            "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
  EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(page.Header("Strict-Transport-Security"), "max-age=31536000");

  const TCurl signUp = Front("/rg_enter.xp", "127.0.0.5", Form("name=Ann&email=ann%40example.org"));
  EXPECT_EQ(signUp.Status(), 200) << signUp.Out;
  const std::string cookie = signUp.Header("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // The "name=value" part without the attributes, just as a browser would send it back.
  const std::string value = cookie.substr(0, cookie.find(';'));

  // The sign-up limit counts the client, not the proxy: one each.
  EXPECT_EQ(Front("/rg_enter.xp", "127.0.0.5", Form("name=Ann&email=ann%40example.org")).Status(), 429);
  // Had the gateway counted by the proxy's address, this first sign-up of the second client would
  // get 429 too.
  EXPECT_EQ(Front("/rg_enter.xp", "127.0.0.6", Form("name=Bob&email=bob%40example.org")).Status(), 200);

  const TCurl preview = Front("/post.xp", "127.0.0.5", "-H 'Cookie: " + value + "' " + Form(PostBody({}, true)));
  EXPECT_EQ(preview.Status(), 200) << preview.Out;
  EXPECT_NE(preview.Out.find("as it would be posted"), std::string::npos);
  const TCurl sent = Front("/post.xp", "127.0.0.5", "-H 'Cookie: " + value + "' " + Form(PostBody()));
  EXPECT_EQ(sent.Status(), 200) << sent.Out;
  EXPECT_NE(sent.Out.find("Your article was posted to test.one"), std::string::npos) << sent.Out;

  const std::string log = Log();
  EXPECT_NE(log.find(" 127.0.0.5 POST /post.xp 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" 127.0.0.6 POST /rg_enter.xp 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(" 127.0.0.1 "), std::string::npos) << "the proxy's address is nobody's: " << log;
}

TEST_F(GatewayBehindNginx, ForwardedAddressesCountOnlyFromTheTrustedProxy) {
  // Straight to the gateway from an address of its own, claiming another.
  const std::string direct = "127.0.0.1:" + std::to_string(FGateway->Port());
  // This client connects directly and is not among the trusted proxies, so both headers must be
  // ignored and its real address logged.
  const TCurl spoofed = Curl("--interface 127.0.0.7 -H 'X-Forwarded-For: 203.0.113.9' -H 'Forwarded: for=203.0.113.8' http://" +
                             direct + "/rg_enter.xp");
  EXPECT_EQ(spoofed.Status(), 200) << spoofed.Out;
  // Through the front, a forged hop before nginx's own is not believed either.
  Front("/", "127.0.0.8", "-H 'X-Forwarded-For: 203.0.113.10'");
  const std::string log = Log();
  EXPECT_NE(log.find(" 127.0.0.7 GET /rg_enter.xp 200"), std::string::npos) << log;
  EXPECT_NE(log.find(" 127.0.0.8 GET / 200"), std::string::npos) << log;
  // The three claimed addresses share this beginning, so one search covers them all.
  EXPECT_EQ(log.find("203.0.113."), std::string::npos) << log;
}

TEST_F(GatewayBehindNginx, HealthFollowsTheNewsServerAndMetricsParse) {
  const std::string base = "--cacert " + FFront.CertFile() + " -H 'Host: post.example.org' " + FFront.Url();
  // --fail makes curl exit with an error when the status is 400 or more, the way a simple probe
  // would use it.
  const TCurl healthy = Curl("--fail " + base + "/healthz");
  EXPECT_EQ(healthy.Exit, 0) << healthy.Out;
  EXPECT_NE(healthy.Out.find("\r\n\r\nok\n"), std::string::npos) << healthy.Out;
  EXPECT_EQ(Curl(base + "/metrics").Status(), 404) << "the metrics are not public";

  // Gives the posts counter one refused post to show. It is not sent on to INN, so the round-trip
  // count below stays at 0.
  Front("/post.xp", "127.0.0.5", Form(PostBody()));  // no cookie: not-registered
  FInn.Stop();
  const TCurl down = Curl("--fail " + base + "/healthz");
  EXPECT_EQ(down.Exit, 22) << down.Out;  // curl's word for an HTTP error
  EXPECT_EQ(Curl(base + "/healthz").Status(), 503);
  EXPECT_EQ(Log().find("/healthz"), std::string::npos) << "probes are not logged";

  // Prometheus' own parser (Debian's python3-prometheus-client) reads every line; the families are there.
  TTempDir dir;
  const std::string metrics = dir.Path() + "/metrics.txt";
  // Fetched straight from the separate metrics listener, past nginx, where the same path has just
  // given 404.
  const TCurl m = RunCommand("curl -sS --fail -o " + metrics + " http://127.0.0.1:" + std::to_string(FGateway->MetricsPort()) + "/metrics");
  ASSERT_EQ(m.Exit, 0) << m.Out;
  // Prints one line per sample as type, name, sorted labels and value; the sorting keeps the order
  // fixed, so the texts below can be searched for as they are.
  const TCurl parsed = RunCommand("/usr/bin/python3 -c 'import sys\n"
                            "from prometheus_client.parser import text_string_to_metric_families as parse\n"
                            "for f in parse(open(sys.argv[1]).read()):\n"
                            "  for s in f.samples: print(f.type, s.name, sorted(s.labels.items()), s.value)' " + metrics);
  ASSERT_EQ(parsed.Exit, 0) << parsed.Out;
  // The numbers follow from the requests above: one health check while INN ran, two after it
  // stopped. Another /healthz request in this test would change them. The gauge is searched for
  // without its value.
  for (const char* want : {"counter corvalen_http_requests_total [('route', '/healthz'), ('status', '200')] 1.0",
                           "counter corvalen_http_requests_total [('route', '/healthz'), ('status', '503')] 2.0",
                           "counter corvalen_posts_total [('outcome', 'not-registered')] 1.0",
                           "histogram corvalen_nntp_round_trip_seconds_count [] 0.0",
                           "gauge corvalen_open_connections [] ",
                           "counter corvalen_rate_limit_refusals_total [('limit', 'sign-up')] 0.0"})
    EXPECT_NE(parsed.Out.find(want), std::string::npos) << want << "\n" << parsed.Out;
}

// The shipped site file itself, as an operator installs it, on a port other
// than 443: the public URL carries the port, and so must the Host nginx passes on.
class ShippedNginxSite : public ::testing::Test {
protected:
  void SetUp() override {
    // Chosen before anything starts, because the gateway's public URL and nginx's listening port
    // must be the same.
    FHttpsPort = TInnServer::FreePort();
    FBase = "https://post.example.org:" + std::to_string(FHttpsPort);
    // No news server is set, so posts go to the spool and this fixture needs no INN.
    TGatewayOptions o;
    o.SpoolFolder = FDir.Path() + "/spool";
    o.PublicUrls = {*ParsePublicUrl(FBase)};
    o.TrustedProxies = {"127.0.0.1"};
    o.AccessLog = [this](const std::string& line) {
      std::lock_guard lock(FLogLock);
      FLog += line;
    };
    FGateway = std::make_unique<TGateway>(o);
    const int port = FGateway->Start("127.0.0.1", 0);
    const std::string why = FFront.Start({.Upstreams = {"127.0.0.1:" + std::to_string(port)}, .Tls = true,
                                          .SiteFile = NGINX_SITE_FILE, .Port = FHttpsPort});
    // Only a missing program skips the test. Any other reason, such as nginx refusing the site
    // file, must fail.
    if (why.find("not installed") != std::string::npos) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
  }
  // A browser on the public name: the name resolves to loopback, the request comes from `from`.
  TCurl Browser(const std::string& url, const std::string& from, const std::string& more = "") {
    // Unlike Front, this leaves Host to curl, which builds it from the URL with the port in it.
    // The name is mapped to loopback for both the TLS and the plain port, so no DNS is asked.
    return Curl("--cacert " + FFront.CertFile() + " --interface " + from + " --resolve post.example.org:" +
                std::to_string(FHttpsPort) + ":127.0.0.1 --resolve post.example.org:" +
                std::to_string(FFront.PlainPort()) + ":127.0.0.1 -H 'Origin: " + FBase + "' " + more + " " + url);
  }

  TTempDir FDir;
  std::unique_ptr<TGateway> FGateway;
  TNginxFront FFront;
  int FHttpsPort = 0;
  std::string FBase;
  std::mutex FLogLock;
  std::string FLog;
};

TEST_F(ShippedNginxSite, ServesTheGatewayUnderItsPublicNameAndPort) {
  const TCurl page = Browser(FBase + "/rg_enter.xp", "127.0.0.5", "--http2");
  ASSERT_EQ(page.Exit, 0) << page.Out;
  // The status line shows that HTTP/2 was really agreed on; curl would otherwise fall back to 1.1
  // without an error.
  EXPECT_EQ(page.Out.rfind("HTTP/2 200", 0), 0u) << page.Out;
  EXPECT_EQ(page.Header("Strict-Transport-Security"), "max-age=31536000");

  const TCurl signUp = Browser(FBase + "/rg_enter.xp", "127.0.0.5", Form("name=Ann&email=ann%40example.org"));
  EXPECT_EQ(signUp.Status(), 200) << signUp.Out;
  const std::string cookie = signUp.Header("Set-Cookie");
  EXPECT_NE(cookie.find("; Secure"), std::string::npos) << cookie;
  const TCurl sent = Browser(FBase + "/post.xp", "127.0.0.5",
                             "-H 'Cookie: " + cookie.substr(0, cookie.find(';')) + "' " + Form(PostBody()));
  EXPECT_EQ(sent.Header("Corvalen-Outcome"), "posted") << sent.Out;

  EXPECT_EQ(Browser(FBase + "/metrics", "127.0.0.5").Status(), 404);
  {
    std::lock_guard lock(FLogLock);
    EXPECT_NE(FLog.find(" 127.0.0.5 POST /post.xp 200 "), std::string::npos) << FLog;
    EXPECT_EQ(FLog.find(" 127.0.0.1 "), std::string::npos) << "nginx's own address is nobody's: " << FLog;
  }
}

TEST_F(ShippedNginxSite, PlainHttpGoesToHttpsButCertbotsChallengesAreServed) {
  const std::string plain = "http://post.example.org:" + std::to_string(FFront.PlainPort());
  const TCurl moved = Browser(plain + "/rg_enter.xp", "127.0.0.5");
  EXPECT_EQ(moved.Status(), 301) << moved.Out;
  // The target has no port, as the site file redirects to the standard https port and not to the
  // one used here. The answer is therefore only read, not followed.
  EXPECT_EQ(moved.Header("Location"), "https://post.example.org/rg_enter.xp");

  // A renewal's challenge must not be sent on to https, where the gateway would answer 404.
  ASSERT_EQ(::mkdir((FFront.WebRoot() + "/.well-known").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((FFront.WebRoot() + "/.well-known/acme-challenge").c_str(), 0755), 0);
  // The unnamed stream is closed at the end of this statement, so the token is on disk before curl
  // asks for it.
  std::ofstream(FFront.WebRoot() + "/.well-known/acme-challenge/token-1") << "token-1.key\n";
  const TCurl challenge = Browser(plain + "/.well-known/acme-challenge/token-1", "127.0.0.5");
  EXPECT_EQ(challenge.Status(), 200) << challenge.Out;
  EXPECT_NE(challenge.Out.find("\r\n\r\ntoken-1.key\n"), std::string::npos) << challenge.Out;
}
}  // namespace
