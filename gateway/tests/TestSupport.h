#pragma once
// Helpers shared by the gateway's tests.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gateway/Nntp.h"
#include "support/core/StrUtils.h"
#include "tests/kit/TempDir.h"

// A news server on this machine's loopback address.
inline TNntpTarget LoopbackNntp(int port) {
  TNntpTarget t;
  t.Host = "127.0.0.1";
  t.Port = port;
  return t;
}

// The composer's encoding: only letters pass, space is "+".
inline std::string Enc(const std::string& s) { return PercentEncoded(s, &IsAsciiLetter, true); }

// A post's form body, fields in the composer's order; `over` replaces or adds
// fields, an empty value of "-" drops the field.
inline std::string PostBody(std::map<std::string, std::string> over = {}, bool preview = false) {
  std::vector<std::pair<std::string, std::string>> f = {
      {"FR", "Ann Example <ann@example.org>"}, {"NG", "test.one"}, {"SUB", "Hello"}, {"ORG", "Example Org"},
      {"type", "power"}, {"BD", "Line one\nLine two"}, {preview ? "DOPREV" : "DOSEND", preview ? "Preview" : "Send"},
      {"SP", "n"}, {"SCC", "n"}};
  std::string body;
  for (auto& [k, v] : f) {
    if (auto it = over.find(k); it != over.end()) { v = it->second; over.erase(it); }
    if (v == "-") continue;
    body += (body.empty() ? "" : "&") + k + "=" + Enc(v);
  }
  for (const auto& [k, v] : over) body += "&" + k + "=" + Enc(v);
  return body;
}

// The CR LF lines coming in on a socket; nullopt once it ends.
class TLineReader {
public:
  explicit TLineReader(int fd) : FFd(fd) {}
  std::optional<std::string> Next() {
    while (true) {
      if (auto e = FBuf.find("\r\n"); e != std::string::npos) {
        std::string l = FBuf.substr(0, e);
        FBuf.erase(0, e + 2);
        return l;
      }
      char b[4096];
      const ssize_t n = ::recv(FFd, b, sizeof b, 0);
      if (n <= 0) return std::nullopt;
      FBuf.append(b, static_cast<std::size_t>(n));
    }
  }

private:
  int FFd;
  std::string FBuf;
};

// A line-at-a-time NNTP conversation for checking what a server holds.
class TNntpTalk {
public:
  explicit TNntpTalk(int port) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (::getaddrinfo("127.0.0.1", std::to_string(port).c_str(), &hints, &res) == 0) {
      FFd = ::socket(res->ai_family, res->ai_socktype, 0);
      if (::connect(FFd, res->ai_addr, res->ai_addrlen) != 0) { ::close(FFd); FFd = -1; }
      ::freeaddrinfo(res);
    }
    timeval tv{10, 0};
    if (FFd >= 0) ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    FLines = TLineReader(FFd);
  }
  ~TNntpTalk() { if (FFd >= 0) ::close(FFd); }
  bool Ok() const { return FFd >= 0; }
  std::string Line() {
    auto l = FLines.Next();
    FEof = FEof || !l;
    return l.value_or("");
  }
  std::string Command(const std::string& c) {
    const std::string l = c + "\r\n";
    ::send(FFd, l.data(), l.size(), MSG_NOSIGNAL);
    return Line();
  }
  // A multi-line answer up to its final dot, undoubled, CR LF line ends.
  std::string Block() {
    std::string out;
    for (std::string l = Line(); l != "." && !FEof; l = Line()) {
      if (!l.empty() && l[0] == '.') l.erase(0, 1);
      out += l + "\r\n";
    }
    return out;
  }

private:
  int FFd = -1;
  bool FEof = false;
  TLineReader FLines{-1};
};
