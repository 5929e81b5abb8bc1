#pragma once
// A one-connection news server that answers from a script and records what
// it got: for what a real server cannot be made to do (fall silent or close
// after the article, drip its replies, answer with something that is not NNTP).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gateway/tests/TestSupport.h"

class TScriptedNntp {
public:
  struct TScript {
    std::string Greeting = "200 scripted ready";
    std::string PostReply = "340 send it";
    std::string FinalReply = "240 article received";
    std::string User = "", Pass = "";
    bool Silent = false;  // accept, then say nothing
    int DripMs = 0;       // each reply one byte at a time, this far apart
    int DelayMs = 0;      // each reply whole, after this long
    enum { Answer, Close, Mute } AfterArticle = Answer;
    int Connections = 1;  // served in turn, each with the same script
  };

  explicit TScriptedNntp(TScript s) : FScript(std::move(s)) {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FListen, 8);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TScriptedNntp() {
    ::shutdown(FListen, SHUT_RDWR);
    Finish();
    ::close(FListen);
  }
  TScriptedNntp(const TScriptedNntp&) = delete;
  TScriptedNntp& operator=(const TScriptedNntp&) = delete;

  // Waits until the server has seen its last client go, so what it recorded is whole.
  void Finish() {
    if (FThread.joinable()) FThread.join();
  }
  int Port() const { return FPort; }
  const std::vector<std::string>& Commands() const { return FCommands; }
  const std::string& Article() const { return FArticle; }
  int Accepted() const { return FAccepted; }

private:
  void Serve() {
    for (int i = 0; i < FScript.Connections; ++i) {
      const int fd = ::accept(FListen, nullptr, nullptr);
      if (fd < 0) return;
      ++FAccepted;
      ServeOne(fd);
    }
  }

  void ServeOne(int fd) {
    TLineReader lines(fd);
    auto line = [&] { return lines.Next(); };
    auto say = [&](const std::string& s) {
      const std::string l = s + "\r\n";
      std::this_thread::sleep_for(std::chrono::milliseconds(FScript.DelayMs));
      if (FScript.DripMs == 0) {
        ::send(fd, l.data(), l.size(), MSG_NOSIGNAL);
        return;
      }
      for (const char c : l) {
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(FScript.DripMs));
      }
    };
    if (FScript.Silent) {
      line();  // until the client gives up
      ::close(fd);
      return;
    }
    say(FScript.Greeting);
    while (auto l = line()) {
      FCommands.push_back(*l);
      if (*l == "MODE READER") say("200 posting ok");
      else if (l->rfind("AUTHINFO USER ", 0) == 0) say(l->substr(14) == FScript.User ? "381 password please" : "481 no");
      else if (l->rfind("AUTHINFO PASS ", 0) == 0) say(l->substr(14) == FScript.Pass ? "281 welcome" : "481 bad password");
      else if (*l == "POST") {
        say(FScript.PostReply);
        if (FScript.PostReply.rfind("340", 0) != 0) continue;
        while (auto a = line()) {
          if (*a == ".") break;
          FArticle += *a + "\r\n";
        }
        if (FScript.AfterArticle == TScript::Close) break;
        if (FScript.AfterArticle == TScript::Mute) {
          line();  // until the client gives up
          break;
        }
        say(FScript.FinalReply);
      } else if (*l == "QUIT") {
        say("205 bye");
        break;
      } else say("500 what?");
    }
    ::close(fd);
  }

  TScript FScript;
  int FListen = -1, FPort = 0;
  std::thread FThread;
  std::atomic<int> FAccepted{0};
  std::vector<std::string> FCommands;
  std::string FArticle;
};
