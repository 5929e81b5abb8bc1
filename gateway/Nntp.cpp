#include "gateway/Nntp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "support/core/Exceptions.h"

namespace {
class ENntpFailure : public Exception {
public:
  using Exception::Exception;
};

class TConnection {
public:
  TConnection(const TNntpTarget& t) : FTimeout(t.ReplyTimeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string port = std::to_string(t.Port);
    if (const int rc = ::getaddrinfo(t.Host.c_str(), port.c_str(), &hints, &res); rc != 0)
      throw ENntpFailure("Cannot find the news server " + t.Host + ": " + ::gai_strerror(rc));
    std::string why = "no address";
    for (addrinfo* a = res; a && FFd < 0; a = a->ai_next) {
      const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (fd < 0) continue;
      if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, t.ConnectTimeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
            err == 0) {
          FFd = fd;
          break;
        }
        why = err ? std::strerror(err) : "timed out";
      } else {
        why = std::strerror(errno);
      }
      ::close(fd);
    }
    ::freeaddrinfo(res);
    if (FFd < 0) throw ENntpFailure("Cannot connect to the news server " + t.Host + ":" + port + ": " + why);
  }
  ~TConnection() { if (FFd >= 0) ::close(FFd); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  void Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(FFd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) { data.remove_prefix(static_cast<std::size_t>(n)); continue; }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) { Wait(POLLOUT); continue; }
      throw ENntpFailure("The connection to the news server broke: " + std::string(std::strerror(errno)));
    }
  }

  // One reply line without its CR LF.
  std::string Line() {
    while (true) {
      if (const auto eol = FBuf.find("\r\n"); eol != std::string::npos) {
        std::string line = FBuf.substr(0, eol);
        FBuf.erase(0, eol + 2);
        return line;
      }
      if (FBuf.size() > 64 * 1024) throw ENntpFailure("The news server sent an overlong line");
      char buf[4096];
      const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
      if (n > 0) { FBuf.append(buf, static_cast<std::size_t>(n)); continue; }
      if (n == 0) throw ENntpFailure("The news server closed the connection");
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) { Wait(POLLIN); continue; }
      throw ENntpFailure("The connection to the news server broke: " + std::string(std::strerror(errno)));
    }
  }

private:
  void Wait(short events) {
    pollfd p{FFd, events, 0};
    const int rc = ::poll(&p, 1, FTimeout);
    if (rc == 0) throw ENntpFailure("The news server did not answer in time");
    if (rc < 0 && errno != EINTR) throw ENntpFailure("Waiting for the news server failed");
  }

  int FFd = -1;
  int FTimeout;
  std::string FBuf;
};

int Code(const std::string& line) {
  if (line.size() < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return 0;
  return std::stoi(line.substr(0, 3));
}

TPostOutcome Refused(const std::string& line) {
  return {false, 502, "The news server refused the article: " + line};
}
}  // namespace

std::string DotStuff(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64 + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lineStart && text[i] == '.') out += '.';
    out += text[i];
    lineStart = text[i] == '\n';
  }
  if (!out.empty() && !(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)) out += "\r\n";
  out += ".\r\n";
  return out;
}

TPostOutcome TNntpBackend::Deliver(const TArticle& article) {
  try {
    TConnection c(FTarget);
    std::string line = c.Line();
    if (Code(line) != 200 && Code(line) != 201) return Refused(line);
    c.Send("MODE READER\r\n");
    line = c.Line();
    if (Code(line) != 200 && Code(line) != 201) return Refused(line);
    if (!FTarget.User.empty()) {
      c.Send("AUTHINFO USER " + FTarget.User + "\r\n");
      line = c.Line();
      if (Code(line) == 381) {
        c.Send("AUTHINFO PASS " + FTarget.Pass + "\r\n");
        line = c.Line();
      }
      if (Code(line) != 281) return Refused(line);
    }
    c.Send("POST\r\n");
    line = c.Line();
    if (Code(line) != 340) return Refused(line);
    c.Send(DotStuff(article.Text));
    line = c.Line();
    const bool ok = Code(line) == 240;
    try {
      c.Send("QUIT\r\n");
    } catch (const Exception&) {
      // the article's fate is known already
    }
    if (!ok) return Refused(line);
    return {true, 200, "Accepted by the news server: " + line};
  } catch (const ENntpFailure& e) {
    return {false, 502, e.Message()};
  }
}
