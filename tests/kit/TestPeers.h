#pragma once
// Real peers for the network tests: an HTTP server, a raw TCP server for
// misbehaving peers, tinyproxy, all on free loopback ports.
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/core/ListenSocket.h"
#include "transport/ServiceConnection.h"
#include "settings/ProgramConfig.h"
#include "tests/kit/FreePort.h"
#include "tests/kit/TempDir.h"

extern char** environ;

namespace peers {

inline int FreePort() { return FreeLoopbackPort(); }

// A connection to the port on the loopback address; -1 when refused.
inline int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

inline bool CanConnect(int port) {
  const int fd = ConnectLoopback(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
  TScopedEnv(const char* name, const std::optional<std::string>& value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~TScopedEnv() {
    if (FOld) ::setenv(FName.c_str(), FOld->c_str(), 1);
    else ::unsetenv(FName.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

struct TSeenRequest {
  std::string Method, Path, Body;
  httplib::Headers Headers;
  int RemotePort = 0;
  std::size_t HeaderCount(const std::string& name) const { return Headers.count(name); }
  std::string Header(const std::string& name) const {
    auto it = Headers.find(name);
    return it == Headers.end() ? std::string() : it->second;
  }
};

// An HTTP server on its own thread; every POST and GET is recorded, then answered by
// the handler (default: "ok").
class TRecordingServer {
public:
  using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;
  explicit TRecordingServer(THandler handler = {}) : FHandler(std::move(handler)) {
    FServer.set_keep_alive_max_count(100000);
    FServer.set_keep_alive_timeout(30);
    FServer.set_tcp_nodelay(true);  // answers are written in pieces
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(FLock);
        FSeen.push_back({req.method, req.path, req.body, req.headers, req.remote_port});
      }
      if (FHandler) FHandler(req, res);
      else res.set_content("ok", "text/html");
    };
    FServer.Post(".*", serve);
    FServer.Get(".*", serve);  // where a redirect leads
    FServer.set_socket_options(ExclusiveListenSocket);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    // Already listening: connections wait in the backlog until the loop runs.
    // A stop() before the loop runs is lost and the loop never ends, so the
    // destructor waits for it.
  }
  ~TRecordingServer() {
    while (FPort > 0 && !FServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FServer.stop();
    FThread.join();
  }
  int Port() const { return FPort; }
  std::string HostText() const { return "127.0.0.1:" + std::to_string(FPort); }
  std::vector<TSeenRequest> Seen() const {
    std::lock_guard lock(FLock);
    return FSeen;
  }

private:
  httplib::Server FServer;
  THandler FHandler;
  int FPort = 0;
  std::thread FThread;
  mutable std::mutex FLock;
  std::vector<TSeenRequest> FSeen;
};

// Reads what a client sent until the end of its headers (and a little more).
inline std::string ReadRequestHead(int fd) {
  std::string got;
  char buf[4096];
  while (got.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// A TCP server that hands each accepted connection to `serve` on its thread.
// A receive buffer in bytes, when given, is set before listening, so that the
// window a client is offered stays that small.
class TRawServer {
public:
  explicit TRawServer(std::function<void(int fd)> serve, int receiveBuffer = 0) : FServe(std::move(serve)) {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (receiveBuffer > 0) ::setsockopt(FListen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    ::listen(FListen, 16);
    FThread = std::thread([this] {
      for (;;) {
        const int fd = ::accept(FListen, nullptr, nullptr);
        if (fd < 0 || FStopping) {
          if (fd >= 0) ::close(fd);
          return;
        }
        FServe(fd);
        ::close(fd);
      }
    });
  }
  ~TRawServer() {
    FStopping = true;
    ::shutdown(FListen, SHUT_RDWR);
    CanConnect(FPort);
    FThread.join();
    ::close(FListen);
  }
  int Port() const { return FPort; }
  std::string HostText() const { return "127.0.0.1:" + std::to_string(FPort); }

  // Makes the next close of fd a reset.
  static void ResetOnClose(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }

private:
  std::function<void(int)> FServe;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStopping{false};
  std::thread FThread;
};

// tinyproxy from the system's packages, started on a free port with its own
// configuration and stopped at the end.
class TTinyproxy {
public:
  TTinyproxy() {
    FPort = FreePort();
    const std::string conf = FDir.Path() + "/tinyproxy.conf";
    std::ofstream(conf) << "Port " << FPort << "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                        << "MaxClients 20\nLogLevel Critical\nLogFile \"" << FDir.Path() << "/tinyproxy.log\"\n";
    std::vector<std::string> args = {"tinyproxy", "-d", "-c", conf};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&FPid, "tinyproxy", nullptr, nullptr, argv.data(), environ) != 0) FPid = 0;
    for (int i = 0; FPid && i < 200 && !CanConnect(FPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~TTinyproxy() {
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  bool Running() const { return FPid > 0 && CanConnect(FPort); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(FPort); }

private:
  TTempDir FDir;
  pid_t FPid = 0;
  int FPort = 0;
};

// A clean network layer for one test: its own data folder (cookie jar),
// direct connections, nothing open, no callbacks; the service at `host`.
class TInetScope {
public:
  explicit TInetScope(const std::string& host)
      : FData("XDG_DATA_HOME", FDir.Path()), FHost("PELLOMAR_SERVICE_HOST", host),
        FNoProxy("no_proxy", std::nullopt), FNoProxyUp("NO_PROXY", std::nullopt) {
    Reset();
  }
  ~TInetScope() { Reset(); }
  void SetHost(const std::string& host) { ::setenv("PELLOMAR_SERVICE_HOST", host.c_str(), 1); }
  const std::string& DataDir() const { return FDir.Path(); }

  static void Reset() {
    InetClose();
    InetStatusHandler = nullptr;
    InetProgressHandler = nullptr;
    InetStopCheck = nullptr;
    InetTimeouts = TInetTimeouts();
    InetSendBufferBytes = 0;
    ProgramConfig().AccessType = 0;
    ProgramConfig().SetProxyServer("");
    ProgramConfig().MaxAnswerMB = TPMConfig::kDefaultMaxAnswerMB;
    ProgramConfig().ServiceHost.clear();
    ProgramConfig().CAFile.clear();
  }

private:
  TTempDir FDir;
  TScopedEnv FData, FHost, FNoProxy, FNoProxyUp;
};

}  // namespace peers
