// Posting to a news server: the conversation against a scripted server, and
// the whole road through the gateway to a real INN.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>

#include <chrono>
#include <regex>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/tests/InnServer.h"
#include "gateway/Nntp.h"
#include "gateway/tests/TestSupport.h"

namespace {
// A one-connection news server that answers from a table and records what it got.
class TScriptedNntp {
public:
  struct TScript {
    std::string Greeting = "200 scripted ready";
    std::string PostReply = "340 send it";
    std::string FinalReply = "240 article received";
    std::string User = "", Pass = "";
    bool Silent = false;  // accept, then say nothing
  };

  explicit TScriptedNntp(TScript s) : FScript(std::move(s)) {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FListen, 1);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TScriptedNntp() {
    ::shutdown(FListen, SHUT_RDWR);
    Finish();
    ::close(FListen);
  }
  // Waits until the server has seen the client go, so what it recorded is whole.
  void Finish() {
    if (FThread.joinable()) FThread.join();
  }
  int Port() const { return FPort; }
  const std::vector<std::string>& Commands() const { return FCommands; }
  const std::string& Article() const { return FArticle; }

private:
  void Serve() {
    const int fd = ::accept(FListen, nullptr, nullptr);
    if (fd < 0) return;
    std::string buf;
    auto line = [&]() -> std::optional<std::string> {
      while (true) {
        if (auto e = buf.find("\r\n"); e != std::string::npos) {
          std::string l = buf.substr(0, e);
          buf.erase(0, e + 2);
          return l;
        }
        char b[4096];
        const ssize_t n = ::recv(fd, b, sizeof b, 0);
        if (n <= 0) return std::nullopt;
        buf.append(b, static_cast<std::size_t>(n));
      }
    };
    auto say = [&](const std::string& s) { ::send(fd, (s + "\r\n").data(), s.size() + 2, MSG_NOSIGNAL); };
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
  std::vector<std::string> FCommands;
  std::string FArticle;
};

TNntpTarget Target(int port, std::string user = "", std::string pass = "", int connectMs = 10000, int replyMs = 30000) {
  TNntpTarget t;
  t.Host = "127.0.0.1";
  t.Port = port;
  t.User = std::move(user);
  t.Pass = std::move(pass);
  t.ConnectTimeoutMs = connectMs;
  t.ReplyTimeoutMs = replyMs;
  return t;
}

TArticle SampleArticle() {
  TArticleFields f{"ann@example.org", "test.one", "Dots", "", "first\n.leading dot\n..two\n.", "Pellomar 1.0"};
  return BuildArticle(f, 1700000000, "<dots.1@example.org>");
}

TEST(NntpBackend, PostsDotStuffedAfterModeReaderAndLogsInWhenAsked) {
  TScriptedNntp server({.User = "reader", .Pass = "s3cret"});
  TNntpBackend b(Target(server.Port(), "reader", "s3cret"));
  const TPostOutcome o = b.Deliver(SampleArticle());
  server.Finish();
  EXPECT_TRUE(o.Ok) << o.Detail;
  EXPECT_NE(o.Detail.find("240 article received"), std::string::npos);
  const std::vector<std::string> want = {"MODE READER", "AUTHINFO USER reader", "AUTHINFO PASS s3cret", "POST", "QUIT"};
  EXPECT_EQ(server.Commands(), want);
  // The server sees the lines doubled; undoubling gives the article back.
  EXPECT_NE(server.Article().find("\r\n..leading dot\r\n...two\r\n..\r\n"), std::string::npos) << server.Article();
  EXPECT_EQ(o.Detail.find("s3cret"), std::string::npos);
}

TEST(NntpBackend, RefusalsAndFailuresAre502WithTheServersText) {
  struct Case {
    const char* what;
    TScriptedNntp::TScript script;
    std::string user, pass;
    const char* shown;
  } cases[] = {
      {"posting refused", {.PostReply = "440 posting not allowed"}, "", "", "440 posting not allowed"},
      {"article refused", {.FinalReply = "441 437 Unwanted newsgroup"}, "", "", "441 437 Unwanted newsgroup"},
      {"wrong password", {.User = "u", .Pass = "right"}, "u", "wrong", "481 bad password"},
      {"greeting refuses", {.Greeting = "502 go away"}, "", "", "502 go away"},
  };
  for (auto& c : cases) {
    TScriptedNntp server(c.script);
    TNntpBackend b(Target(server.Port(), c.user, c.pass));
    const TPostOutcome o = b.Deliver(SampleArticle());
    EXPECT_FALSE(o.Ok) << c.what;
    EXPECT_EQ(o.HttpStatus, 502) << c.what;
    EXPECT_NE(o.Detail.find(c.shown), std::string::npos) << c.what << ": " << o.Detail;
  }
}

TEST(NntpBackend, ASilentOrAbsentServerFailsWithinTheTimeOut) {
  TScriptedNntp silent({.Silent = true});
  const auto start = std::chrono::steady_clock::now();
  TNntpBackend b(Target(silent.Port(), "", "", 500, 300));
  TPostOutcome o = b.Deliver(SampleArticle());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(o.HttpStatus, 502);
  EXPECT_NE(o.Detail.find("did not answer in time"), std::string::npos) << o.Detail;

  TNntpBackend none(Target(TInnServer::FreePort(), "", "", 500));
  o = none.Deliver(SampleArticle());
  EXPECT_EQ(o.HttpStatus, 502);
  EXPECT_NE(o.Detail.find("Cannot connect"), std::string::npos) << o.Detail;
}

// The whole road: composer's form -> gateway -> INN, and back with ARTICLE.
class GatewayToInn : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Inn = new TInnServer;
    Why = Inn->Start({"test.one", "test.two"});
  }
  static void TearDownTestSuite() {
    delete Inn;
    Inn = nullptr;
  }
  void SetUp() override {
    if (!Why.empty()) GTEST_SKIP() << "INN cannot be started here: " << Why;
    TGatewayOptions o;
    o.SpoolFolder = FDir.Path() + "/spool";
    o.Registration = false;
    o.Nntp = Target(Inn->Port());
    FGateway = std::make_unique<TGateway>(o);
    FClient = std::make_unique<httplib::Client>("127.0.0.1", FGateway->Start("127.0.0.1", 0));
  }
  httplib::Result Post(const std::string& body) {
    return FClient->Post("/post.xp", {{"User-Agent", "Pellomar 1.0"}}, body, "application/x-www-form-urlencoded");
  }

  static TInnServer* Inn;
  static std::string Why;
  TTempDir FDir;
  std::unique_ptr<TGateway> FGateway;
  std::unique_ptr<httplib::Client> FClient;
};
TInnServer* GatewayToInn::Inn = nullptr;
std::string GatewayToInn::Why;

TEST_F(GatewayToInn, APostArrivesAndReadsBackWithArticle) {
  auto r = Post(PostBody({{"SUB", "Grüße via INN"}, {"NG", "test.one,test.two"}, {"BD", "Hello INN\n.a dot line\n."}}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r->body, m, std::regex("&lt;([^&]+)&gt;")));
  const std::string id = "<" + m[1].str() + ">";
  EXPECT_NE(r->body.find("240"), std::string::npos);

  TNntpTalk nntp(Inn->Port());
  ASSERT_TRUE(nntp.Ok());
  nntp.Line();
  nntp.Command("MODE READER");
  // innd files the article a moment after it answered 240.
  std::string reply;
  for (int i = 0; i < 50; ++i) {
    reply = nntp.Command("ARTICLE " + id);
    if (reply.rfind("220", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(reply.rfind("220", 0), 0u) << reply;
  const std::string art = nntp.Block();
  EXPECT_NE(art.find("Message-ID: " + id), std::string::npos) << art;
  EXPECT_NE(art.find("Newsgroups: test.one,test.two"), std::string::npos) << art;
  EXPECT_NE(art.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?= via INN"), std::string::npos) << art;
  EXPECT_NE(art.find("\r\n\r\nHello INN\r\n.a dot line\r\n.\r\n"), std::string::npos) << art;

  EXPECT_EQ(nntp.Command("GROUP test.two").rfind("211 1 ", 0), 0u);
}

TEST_F(GatewayToInn, AnUnknownGroupsRefusalIsShownWith502) {
  auto r = Post(PostBody({{"NG", "no.such.group"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 502);
  EXPECT_NE(r->body.find("441 "), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("no.such.group"), std::string::npos) << r->body;
}
}  // namespace
