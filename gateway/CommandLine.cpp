#include "gateway/CommandLine.h"

#include <unistd.h>

#include <cstdlib>

#include "gateway/Article.h"
#include "gateway/ClientAddress.h"
#include "gateway/Mailbox.h"
#include "gateway/Spool.h"

void ParseHostPort(const std::string& text, const std::string& option, std::string& host, int& port) {
  std::string h, p;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      throw ECommandLine(option + " wants ADDR:PORT, not \"" + text + "\"");
    h = text.substr(1, close - 1);
    p = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || text.find(':') != colon)
      throw ECommandLine(option + " wants ADDR:PORT, not \"" + text + "\"");
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
  }
  if (h.empty() || p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(p) > 65535)
    throw ECommandLine(option + " wants ADDR:PORT, not \"" + text + "\"");
  host = h;
  port = std::stoi(p);
}

namespace {
// A limit's count: 0 (no limit) up to a million.
int LimitCount(const std::string& option, const std::string& v) {
  if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > 1000000)
    throw ECommandLine(option + " wants a number from 0 (no limit) to 1000000, not \"" + v + "\"");
  return std::stoi(v);
}
}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine cl;
  bool startTls = false, allowPlainAuth = false;
  std::string caFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string opt = args[i], value;
    bool hasValue = false;
    if (const auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = opt.substr(eq + 1);
      opt = opt.substr(0, eq);
      hasValue = true;
    }
    auto takeValue = [&] {
      if (hasValue) return value;
      if (i + 1 >= args.size()) throw ECommandLine(opt + " needs a value");
      return args[++i];
    };
    if (opt == "--help" || opt == "-h") {
      cl.Help = true;
    } else if (opt == "--version" && !hasValue) {
      cl.Version = true;
    } else if (opt == "--public-url") {
      const std::string v = takeValue();
      const auto url = ParsePublicUrl(v);
      if (!url) throw ECommandLine("--public-url wants a URL such as https://post.example.org, not \"" + v + "\"");
      cl.Options.PublicUrls.push_back(*url);
    } else if (opt == "--trusted-proxy") {
      const std::string v = takeValue();
      if (!TTrustedProxies::IsNetwork(v))
        throw ECommandLine("--trusted-proxy wants an address or a network such as 10.0.0.0/8, not \"" + v + "\"");
      cl.Options.TrustedProxies.push_back(v);
    } else if (opt == "--metrics-listen") {
      ParseHostPort(takeValue(), opt, cl.Options.MetricsHost, cl.Options.MetricsPort);
    } else if (opt == "--listen") {
      ParseHostPort(takeValue(), opt, cl.ListenHost, cl.ListenPort);
    } else if (opt == "--spool") {
      cl.Options.SpoolFolder = takeValue();
      if (cl.Options.SpoolFolder.empty()) throw ECommandLine("--spool needs a folder");
    } else if (opt == "--nntp") {
      TNntpTarget t;
      std::string where = takeValue();
      if (where.rfind("nntps://", 0) == 0) {
        t.Tls = true;
        where = where.substr(8);
        if (!where.empty() && where.back() == '/') where.pop_back();
        // the port may be left out
        if (where.find(':') == std::string::npos || (where.front() == '[' && where.back() == ']'))
          where += ":" + std::to_string(kNntpsPort);
      }
      ParseHostPort(where, opt, t.Host, t.Port);
      if (t.Port == 0) throw ECommandLine("--nntp needs a port above 0");
      cl.Options.Nntp = t;
    } else if (opt == "--starttls" && !hasValue) {
      startTls = true;
    } else if (opt == "--allow-plain-auth" && !hasValue) {
      allowPlainAuth = true;
    } else if (opt == "--nntp-ca") {
      caFile = takeValue();
      if (caFile.empty() || ::access(caFile.c_str(), R_OK) != 0) throw ECommandLine("--nntp-ca: cannot read \"" + caFile + "\"");
    } else if (opt == "--domain") {
      cl.Options.Domain = takeValue();
      if (!IsValidDomain(cl.Options.Domain))
        throw ECommandLine("--domain wants a domain name such as news.example.org, not \"" + cl.Options.Domain + "\"");
    } else if (opt == "--max-article-size") {
      const std::string v = takeValue();
      if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos || std::stoul(v) < 1000)
        throw ECommandLine("--max-article-size wants a number of octets from 1000 to 999999999, not \"" + v + "\"");
      cl.Options.MaxArticleOctets = std::stoul(v);
    } else if (opt == "--smtp") {
      ParseHostPort(takeValue(), opt, cl.Options.Smtp.Host, cl.Options.Smtp.Port);
      if (cl.Options.Smtp.Port == 0) throw ECommandLine("--smtp needs a port above 0");
    } else if (opt == "--smtp-from") {
      cl.Options.Smtp.From = takeValue();
      if (!IsBareAddress(cl.Options.Smtp.From))
        throw ECommandLine("--smtp-from wants an address such as news@example.org, not \"" + cl.Options.Smtp.From + "\"");
    } else if (opt == "--max-posts-per-hour") {
      cl.Options.PostLimit.PerHour = LimitCount(opt, takeValue());
    } else if (opt == "--max-posts-per-day") {
      cl.Options.PostLimit.PerDay = LimitCount(opt, takeValue());
    } else if (opt == "--max-signups-per-hour") {
      cl.Options.SignUpsPerHour = LimitCount(opt, takeValue());
    } else if (opt == "--max-connections-per-address") {
      const std::string v = takeValue();
      if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
          std::stoi(v) > 10000)
        throw ECommandLine(opt + " wants a number from 1 to 10000, not \"" + v + "\"");
      cl.Options.Limits.ConnectionsPerAddress = static_cast<std::size_t>(std::stoi(v));
    } else if (opt == "--no-registration" && !hasValue) {
      cl.Options.Registration = false;
    } else {
      throw ECommandLine("unknown option \"" + args[i] + "\" (see --help)");
    }
  }
  if (!cl.Options.Nntp && (startTls || allowPlainAuth || !caFile.empty()))
    throw ECommandLine("--starttls, --nntp-ca and --allow-plain-auth go with --nntp");
  if (cl.Options.Nntp) {
    TNntpTarget& t = *cl.Options.Nntp;
    if (startTls && t.Tls) throw ECommandLine("--starttls is for a plain nntp connection, not nntps://");
    t.StartTls = startTls;
    t.AllowPlainAuth = allowPlainAuth;
    t.CaFile = caFile;
    const char* user = std::getenv("CORVALEN_NNTP_USER");
    const char* pass = std::getenv("CORVALEN_NNTP_PASS");
    cl.Options.Nntp->User = user ? user : "";
    cl.Options.Nntp->Pass = pass ? pass : "";
    // A line break would end the command and start another one.
    for (const std::string* s : {&cl.Options.Nntp->User, &cl.Options.Nntp->Pass})
      if (s->find_first_of("\r\n") != std::string::npos)
        throw ECommandLine("CORVALEN_NNTP_USER and CORVALEN_NNTP_PASS must not hold line breaks");
    if (!t.User.empty() && !t.Tls && !t.StartTls && !t.AllowPlainAuth)
      throw ECommandLine("the news server login would go unencrypted; use nntps://, --starttls or --allow-plain-auth");
  }
  if (cl.Options.Smtp.Host.empty() != cl.Options.Smtp.From.empty())
    throw ECommandLine("--smtp and --smtp-from go together: the mail server and the sender of the copies");
  if (!cl.Options.Smtp.Host.empty()) {
    const char* user = std::getenv("CORVALEN_SMTP_USER");
    const char* pass = std::getenv("CORVALEN_SMTP_PASS");
    cl.Options.Smtp.User = user ? user : "";
    cl.Options.Smtp.Password = pass ? pass : "";
    for (const std::string* s : {&cl.Options.Smtp.User, &cl.Options.Smtp.Password})
      if (s->find_first_of("\r\n") != std::string::npos)
        throw ECommandLine("CORVALEN_SMTP_USER and CORVALEN_SMTP_PASS must not hold line breaks");
  }
  return cl;
}

std::string UsageText() {
  return "Usage: corvalen-gateway [--listen ADDR:PORT] [--spool DIR] [--nntp HOST:PORT|nntps://HOST[:PORT]]\n"
         "                        [--starttls] [--nntp-ca FILE] [--allow-plain-auth] [--domain NAME]\n"
         "                        [--max-article-size OCTETS] [--smtp HOST:PORT --smtp-from ADDRESS]\n"
         "                        [--max-posts-per-hour N] [--max-posts-per-day N] [--max-signups-per-hour N]\n"
         "                        [--max-connections-per-address N] [--no-registration]\n"
         "                        [--public-url URL]... [--trusted-proxy ADDR[/PREFIX]]...\n"
         "                        [--metrics-listen ADDR:PORT]\n"
         "       corvalen-gateway --help | --version\n"
         "\n"
         "A web posting gateway: takes posts on /post.xp and stores them in a spool\n"
         "folder or hands them to a news server.\n"
         "\n"
         "  --listen ADDR:PORT  where to answer HTTP (default 127.0.0.1:8119; port 0 picks\n"
         "                      a free port, printed on the first line of output)\n"
         "  --spool DIR         the spool folder, one file per article (default\n"
         "                      " + DefaultSpoolFolder() + ");\n"
         "                      it also keeps the registrations\n"
         "  --nntp HOST:PORT    post articles to this news server instead of the spool;\n"
         "                      a login, when the server wants one, is read from the\n"
         "                      environment: CORVALEN_NNTP_USER and CORVALEN_NNTP_PASS\n"
         "  --nntp nntps://HOST[:PORT]\n"
         "                      the same over TLS from the start (port " + std::to_string(kNntpsPort) + " unless given)\n"
         "  --starttls          with --nntp HOST:PORT, switch to TLS (STARTTLS) before\n"
         "                      anything else is sent; never falls back to plain\n"
         "  --nntp-ca FILE      trust the CA certificates in FILE for the news server\n"
         "                      instead of the system's CA store\n"
         "  --allow-plain-auth  send the login even over a connection without TLS\n"
         "  --domain NAME       the right side of Message-IDs (default: this host's\n"
         "                      dotted name, else " + std::string(FallbackMessageIdDomain) + ")\n"
         "  --max-article-size OCTETS\n"
         "                      the largest article the spool takes (default " + std::to_string(DefaultMaxArticleOctets) + ");\n"
         "                      a news server applies its own limit\n"
         "  --smtp HOST:PORT    mail a copy of each posted article to its CC addresses\n"
         "                      through this mail server, with STARTTLS when it offers it;\n"
         "                      a login is read from CORVALEN_SMTP_USER and\n"
         "                      CORVALEN_SMTP_PASS and sent only over TLS\n"
         "  --smtp-from ADDRESS the envelope sender of the copies, with --smtp\n"
         "  --max-posts-per-hour N\n"
         "                      articles one registration may send in any hour\n"
         "                      (default " + std::to_string(kDefaultPostLimit.PerHour) + "; 0: no limit); more are answered 429\n"
         "  --max-posts-per-day N\n"
         "                      the same for any 24 hours (default " + std::to_string(kDefaultPostLimit.PerDay) + ")\n"
         "  --max-signups-per-hour N\n"
         "                      sign-ups from one client address in any hour\n"
         "                      (default " + std::to_string(kDefaultSignUpsPerHour) + "; 0: no limit)\n"
         "  --max-connections-per-address N\n"
         "                      open connections one client address may hold\n"
         "                      (default " + std::to_string(THttpLimits{}.ConnectionsPerAddress) + "); more are closed at once\n"
         "  --no-registration   take posts without the registration cookie (CVREG)\n"
         "  --public-url URL    a scheme, host and port by which users reach the gateway,\n"
         "                      such as https://post.example.org behind a TLS front;\n"
         "                      may be given more than once. An https URL makes the\n"
         "                      cookie Secure and pages ask for HTTPS from then on\n"
         "  --trusted-proxy ADDR[/PREFIX]\n"
         "                      a reverse proxy of this site: from it alone, the client's\n"
         "                      address is taken from Forwarded or X-Forwarded-For;\n"
         "                      may be given more than once\n"
         "  --metrics-listen ADDR:PORT\n"
         "                      serve /metrics (Prometheus text) there, for instance on\n"
         "                      127.0.0.1:9119; without it /metrics is not served\n"
         "  --help              show this text\n"
         "  --version           show the version\n"
         "\n"
         "Each request is logged as one line on standard error. SIGTERM and SIGINT\n"
         "let requests in progress finish (" + std::to_string(kStopGraceSeconds) + " seconds at most), then end the\n"
         "gateway with status 0; SIGHUP is ignored.\n";
}
