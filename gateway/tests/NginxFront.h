#pragma once
// Debian's nginx as the front before gateways, as a site runs it: a private
// instance on a free loopback port, its own configuration, prefix and logs in
// a temporary folder, stopped with the object. Never the machine's own nginx.
//   TNginxFront front;
//   const std::string why = front.Start({.Upstreams = {"127.0.0.1:8119"}, .Tls = true});
//   ... https://127.0.0.1:front.Port()/, trusting front.CertFile()
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway/tests/InnServer.h"
#include "tests/kit/TempDir.h"

class TNginxFront {
public:
  struct TOptions {
    std::vector<std::string> Upstreams{};  // "127.0.0.1:8119", taken in turn
    bool Tls = false;                    // https with a self-signed certificate for localhost and 127.0.0.1
    std::string HostHeader = "$http_host";  // what the upstreams get as Host
    std::string LocationConfig{};        // more directives inside "location /"
    std::string ServerConfig{};          // more directives inside "server"
    // Instead of the server above: a site file as an operator installs it, its
    // ports, certificate, upstream and webroot moved into the test's (see Site()).
    std::string SiteFile{};
    int Port = 0;  // the https (or http) port; 0 picks a free one
  };

  TNginxFront() = default;
  TNginxFront(const TNginxFront&) = delete;
  TNginxFront& operator=(const TNginxFront&) = delete;
  ~TNginxFront() { Stop(); }

  static constexpr const char* Program = "/usr/sbin/nginx";

  // Empty on success, else why it could not start.
  std::string Start(const TOptions& options) {
    if (::access(Program, X_OK) != 0) return "nginx is not installed (Debian package nginx)";
    if (FDir.Path().empty()) return "cannot make a folder for nginx";
    if (options.Upstreams.empty()) return "nginx needs at least one upstream";
    const std::string& dir = FDir.Path();
    for (const char* sub : {"/logs", "/temp"})
      if (::mkdir((dir + sub).c_str(), 0700) != 0) return "cannot make the folders for nginx";
    if (options.Tls) {
      const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                              " -addext subjectAltName=DNS:localhost,DNS:post.example.org,IP:127.0.0.1 -keyout '" + dir +
                              "/front.key' -out '" + CertFile() + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) return "openssl could not make the front's certificate";
    }
    FPort = options.Port ? options.Port : TInnServer::FreePort();
    std::string site;
    if (!options.SiteFile.empty()) {
      FPlainPort = TInnServer::FreePort();
      if (::mkdir((dir + "/www").c_str(), 0755) != 0) return "cannot make the webroot for nginx";
      if (const std::string why = Site(options, site); !why.empty()) return why;
    }
    {
      std::ofstream conf(ConfFile());
      conf << Config(options, site);
      if (!conf) return "cannot write " + ConfFile();
    }
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
      const std::string log = dir + "/logs/stderr.log";
      if (std::freopen(log.c_str(), "w", stderr) == nullptr) ::_exit(126);
      ::execl(Program, "nginx", "-p", (dir + "/").c_str(), "-c", ConfFile().c_str(), "-e", ErrorLog().c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      if (Listening()) return {};
      if (::waitpid(FPid, nullptr, WNOHANG) == FPid) {
        FPid = -1;
        return "nginx did not start: " + ReadAll(dir + "/logs/stderr.log") + ReadAll(ErrorLog());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "nginx did not come up; see " + ErrorLog();
  }

  void Stop() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGQUIT);  // graceful: workers finish what they serve
    for (int i = 0; i < 200 && ::waitpid(FPid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (::kill(FPid, 0) == 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    FPid = -1;
  }

  int Port() const { return FPort; }
  int PlainPort() const { return FPlainPort; }  // the site file's port 80
  std::string WebRoot() const { return FDir.Path() + "/www"; }
  std::string Url() const { return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort); }
  const std::string& Dir() const { return FDir.Path(); }
  std::string CertFile() const { return FDir.Path() + "/front.pem"; }
  std::string ErrorLog() const { return FDir.Path() + "/logs/error.log"; }
  std::string AccessLog() const { return FDir.Path() + "/logs/access.log"; }

private:
  std::string ConfFile() const { return FDir.Path() + "/nginx.conf"; }

  // The site file with what only a real host has replaced line by line; a line
  // that is not there fails the start, so the file and its test cannot drift apart.
  std::string Site(const TOptions& o, std::string& site) const {
    site = ReadAll(o.SiteFile);
    if (site.empty()) return "cannot read " + o.SiteFile;
    const std::string& dir = FDir.Path();
    const std::pair<std::string, std::string> moves[] = {
        {"    listen 80;\n", "    listen 127.0.0.1:" + std::to_string(FPlainPort) + ";\n"},
        {"    listen [::]:80;\n", ""},
        {"    listen 443 ssl http2;\n", "    listen 127.0.0.1:" + std::to_string(FPort) + " ssl http2;\n"},
        {"    listen [::]:443 ssl http2;\n", ""},
        {"/etc/letsencrypt/live/post.example.org/fullchain.pem", CertFile()},
        {"/etc/letsencrypt/live/post.example.org/privkey.pem", dir + "/front.key"},
        {"    server 127.0.0.1:8119;\n", "    server " + o.Upstreams.front() + ";\n"},
        {"root /var/www/html;", "root " + WebRoot() + ";"}};
    for (const auto& [from, to] : moves) {
      const auto at = site.find(from);
      if (at == std::string::npos) return o.SiteFile + " has no \"" + from + "\"";
      site.replace(at, from.size(), to);
    }
    return {};
  }

  std::string Config(const TOptions& o, const std::string& site) {
    FTls = o.Tls;
    const std::string& dir = FDir.Path();
    std::ostringstream c;
    c << "daemon off;\nmaster_process on;\nworker_processes 2;\npid " << dir << "/nginx.pid;\n"
      << "error_log " << ErrorLog() << " info;\n";
    // Workers run as root only when the tests do, so they can reach the temporary folder.
    if (::geteuid() == 0) c << "user root;\n";
    c << "events { worker_connections 512; }\nhttp {\n"
      << "  access_log " << AccessLog() << ";\n";
    for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      c << "  " << t << "_temp_path " << dir << "/temp/" << t << ";\n";
    if (!site.empty()) {
      c << "  include /etc/nginx/mime.types;\n" << site << "}\n";
      return c.str();
    }
    c << "  upstream gateways {\n";
    for (const auto& u : o.Upstreams) c << "    server " << u << " max_fails=1 fail_timeout=2s;\n";
    c << "    keepalive 16;\n  }\n"
      << "  server {\n    listen 127.0.0.1:" << FPort << (o.Tls ? " ssl" : "") << ";\n"
      << "    server_name localhost;\n";
    if (o.Tls) c << "    ssl_certificate " << CertFile() << ";\n    ssl_certificate_key " << dir << "/front.key;\n";
    c << "    client_max_body_size 2m;\n" << o.ServerConfig << "\n"
      << "    location / {\n      proxy_pass http://gateways;\n      proxy_http_version 1.1;\n"
      << "      proxy_set_header Connection \"\";\n      proxy_set_header Host " << o.HostHeader << ";\n"
      << "      proxy_set_header X-Forwarded-For $remote_addr;\n"
      << "      proxy_set_header X-Forwarded-Proto $scheme;\n" << o.LocationConfig << "\n    }\n  }\n}\n";
    return c.str();
  }

  bool Listening() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(FPort));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TTempDir FDir;
  int FPort = 0;
  int FPlainPort = 0;
  bool FTls = false;
  pid_t FPid = -1;
};
