// The gateway executable on its state store: killed and restarted on
// SQLite, and two of them on one PostgreSQL behind a real nginx, posting to INN.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "gateway/tests/GatewayProcess.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/NginxFront.h"
#include "gateway/tests/PostgresServer.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/Fd.h"

namespace fs = std::filesystem;

namespace {
const char* Form = "application/x-www-form-urlencoded";

std::size_t Articles(const std::string& spool) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(spool)) n += e.path().extension() == ".msg";
  return n;
}

std::string Register(httplib::Client& c, const std::string& name = "Ann Example") {
  auto r = c.Post("/rg_enter.xp", "name=" + Enc(name) + "&email=ann%40example.org", Form);
  std::smatch m;
  const std::string cookie = r ? r->get_header_value("Set-Cookie") : "";
  return std::regex_search(cookie, m, std::regex("^CVREG=([0-9a-f]+);")) ? m[1].str() : std::string();
}

httplib::Result Send(httplib::Client& c, const std::string& cookie, const std::string& body) {
  return c.Post("/post.xp", {{"Cookie", "CVREG=" + cookie}}, body, Form);
}

// What `corvalen-gateway admin ...` printed, and its exit status.
int Admin(std::vector<std::string> args, std::string* out) {
  args.insert(args.begin(), "admin");
  TGatewayProcess p(args);
  return p.Wait(out);
}

// The subjects of a group's articles, each with how often it is there.
std::map<std::string, int> Subjects(int innPort, const std::string& group) {
  std::map<std::string, int> seen;
  TNntpTalk t(innPort);
  t.Line();
  t.Command("MODE READER");
  if (t.Command("GROUP " + group).rfind("211 ", 0) != 0) return seen;
  if (t.Command("XHDR Subject 1-").rfind("221", 0) != 0) return seen;
  std::istringstream lines(t.Block());
  for (std::string l; std::getline(lines, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (const auto space = l.find(' '); space != std::string::npos) ++seen[l.substr(space + 1)];
  }
  return seen;
}

// Between the gateway and INN: passes everything, but once cut, ends the
// connection right after INN took an article, before its answer reaches the gateway.
class TCuttingRelay {
public:
  explicit TCuttingRelay(int innPort) : FInnPort(innPort), FListen(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(FListen.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FListen.Get(), 16);
    ::getsockname(FListen.Get(), reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Serve(); });
  }
  ~TCuttingRelay() {
    FStop = true;
    ::shutdown(FListen.Get(), SHUT_RDWR);
    FThread.join();
  }
  int Port() const { return FPort; }
  int Cuts() const { return FCuts; }

private:
  void Serve() {
    while (!FStop) {
      pollfd p{FListen.Get(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      TFd client(::accept(FListen.Get(), nullptr, nullptr));
      if (!client) continue;
      TFd inn(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(FInnPort));
      if (::connect(inn.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) continue;
      Relay(client.Get(), inn.Get());
    }
  }
  void Relay(int client, int inn) {
    std::string sent;
    bool articleSent = false;
    while (!FStop) {
      pollfd p[2] = {{client, POLLIN, 0}, {inn, POLLIN, 0}};
      if (::poll(p, 2, 100) <= 0) continue;
      char b[65536];
      if (p[0].revents) {
        const ssize_t n = ::recv(client, b, sizeof b, 0);
        if (n <= 0) return;
        sent.append(b, static_cast<std::size_t>(n));
        if (sent.find("\r\n.\r\n") != std::string::npos && sent.find("POST\r\n") != std::string::npos) articleSent = true;
        ::send(inn, b, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
      if (p[1].revents) {
        const ssize_t n = ::recv(inn, b, sizeof b, 0);
        if (n <= 0) return;
        if (articleSent && std::string_view(b, static_cast<std::size_t>(n)).find("240") == 0) {
          ++FCuts;
          return;  // INN has the article; the gateway never hears so
        }
        ::send(client, b, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
    }
  }

  int FInnPort, FPort = 0;
  TFd FListen;
  std::atomic<bool> FStop{false};
  std::atomic<int> FCuts{0};
  std::thread FThread;
};

TEST(GatewayStore, KilledBeforeTheAnswerTheSameFormAfterARestartIsTakenOnce) {
  TTempDir dir;
  const std::string spool = dir.Path() + "/spool";
  const std::vector<std::string> args{"--listen", "127.0.0.1:0", "--spool", spool};
  auto p = std::make_unique<TGatewayProcess>(args);
  int port = p->Port();
  ASSERT_GT(port, 0);
  std::string cookie;
  {
    httplib::Client c("127.0.0.1", port);
    cookie = Register(c);
    ASSERT_FALSE(cookie.empty());
  }
  const std::string body = PostBody({{"SUB", "Posted once"}});
  std::thread sender([&] {
    httplib::Client c("127.0.0.1", port);
    Send(c, cookie, body);  // its answer is lost with the gateway
  });
  for (int i = 0; i < 2000 && Articles(spool) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  p->Kill(SIGKILL);
  sender.join();
  ASSERT_EQ(Articles(spool), 1u);

  p = std::make_unique<TGatewayProcess>(args);
  port = p->Port();
  ASSERT_GT(port, 0);
  httplib::Client c("127.0.0.1", port);
  auto r = Send(c, cookie, body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("already posted"), std::string::npos) << r->body;
  EXPECT_EQ(Articles(spool), 1u) << "the resend was stored a second time";

  // The operator finds the poster and revokes the cookie; the running gateway refuses it at once.
  std::string out;
  ASSERT_EQ(Admin({"list-registrations", "--spool", spool}, &out), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("\n([0-9a-f]{16})\t[^\n]*\tactive\tAnn Example\tann@example.org\n"))) << out;
  ASSERT_EQ(Admin({"revoke", m[1].str().substr(0, 8), "--spool", spool}, &out), 0) << out;
  r = Send(c, cookie, PostBody({{"SUB", "After the revocation"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403) << out << r->body;
  EXPECT_EQ(Admin({"list-registrations", "--spool", dir.Path() + "/no-such-spool"}, &out), 1);
}

TEST(GatewayStore, TheConnectionToInnCutAfterTheArticleThenARestartTheResendIsTakenOnce) {
  TInnServer inn;
  if (const std::string why = inn.Start({"test.one"}); !why.empty()) GTEST_SKIP() << why;
  TTempDir dir;
  TCuttingRelay relay(inn.Port());
  const std::string spool = dir.Path() + "/spool";
  auto p = std::make_unique<TGatewayProcess>(std::vector<std::string>{
      "--listen", "127.0.0.1:0", "--spool", spool, "--nntp", "127.0.0.1:" + std::to_string(relay.Port())});
  int port = p->Port();
  ASSERT_GT(port, 0);
  httplib::Client first("127.0.0.1", port);
  const std::string cookie = Register(first);
  const std::string body = PostBody({{"SUB", "Cut short"}});
  auto r = Send(first, cookie, body);
  ASSERT_TRUE(r);
  EXPECT_EQ(relay.Cuts(), 1);
  EXPECT_NE(r->status, 200) << "a post never confirmed was answered as posted";
  p->Kill(SIGKILL);

  p = std::make_unique<TGatewayProcess>(std::vector<std::string>{
      "--listen", "127.0.0.1:0", "--spool", spool, "--nntp", "127.0.0.1:" + std::to_string(inn.Port())});
  port = p->Port();
  ASSERT_GT(port, 0);
  httplib::Client again("127.0.0.1", port);
  r = Send(again, cookie, body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("already posted"), std::string::npos) << r->body;
  EXPECT_EQ(Subjects(inn.Port(), "test.one")["Cut short"], 1);
}

// Two gateways on one PostgreSQL and one INN, behind nginx. They share a port
// on two loopback addresses, so one Host header suits both.
class TwoGateways : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = FPostgres.Start(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = FInn.Start({"test.one", "test.two"}); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(FPostgres.CreateDatabase("gateways"), "");
    FPort = TInnServer::FreePort();
    for (int i = 0; i < 2; ++i) Start(i);
    const std::string why = FFront.Start({.Upstreams = {Address(0), Address(1)},
                                          .HostHeader = "127.0.0.1:" + std::to_string(FPort),
                                          .LocationConfig = "add_header X-Upstream $upstream_addr always;"});
    ASSERT_EQ(why, "");
  }

  std::string Address(int i) const { return "127.0.0." + std::to_string(i + 2) + ":" + std::to_string(FPort); }
  void Start(int i, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--listen", Address(i), "--spool", FDir.Path() + "/spool" + std::to_string(i),
                                  "--database", FPostgres.Url("gateways"), "--nntp", "127.0.0.1:" + std::to_string(FInn.Port())};
    args.insert(args.end(), more.begin(), more.end());
    FGateways[i] = std::make_unique<TGatewayProcess>(args);
    ASSERT_EQ(FGateways[i]->Port(), FPort);
  }
  httplib::Client Direct(int i) const {
    httplib::Client c("127.0.0." + std::to_string(i + 2), FPort);
    c.set_default_headers({{"Host", "127.0.0.1:" + std::to_string(FPort)}});
    return c;
  }

  TTempDir FDir;
  TPostgresServer FPostgres;
  TInnServer FInn;
  TNginxFront FFront;
  int FPort = 0;
  std::unique_ptr<TGatewayProcess> FGateways[2];
};

TEST_F(TwoGateways, ARegistrationOfOneServesTheOtherAndTheLimitHoldsAcrossBoth) {
  auto one = Direct(0), two = Direct(1);
  const std::string cookie = Register(one);
  ASSERT_FALSE(cookie.empty());
  auto r = Send(two, cookie, PostBody({{"SUB", "Through the other"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;

  // 40 at once, one cookie, through nginx to both: 29 more fill the hour.
  std::atomic<int> posted{0}, refused{0};
  std::mutex lock;
  std::set<std::string> upstreams;
  std::vector<std::thread> clients;
  for (int i = 0; i < 40; ++i)
    clients.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", FFront.Port());
      auto a = Send(c, cookie, PostBody({{"SUB", "At once " + std::to_string(i)}, {"NG", "test.two"}}));
      if (!a) return;
      if (a->status == 200) ++posted;
      if (a->status == 429) ++refused;
      std::lock_guard l(lock);
      upstreams.insert(a->get_header_value("X-Upstream"));
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(posted.load(), 29);
  EXPECT_EQ(refused.load(), 11);
  EXPECT_EQ(upstreams.size(), 2u) << "nginx used one gateway only";
  EXPECT_EQ(Subjects(FInn.Port(), "test.two").size(), 29u);
}

TEST_F(TwoGateways, OneKilledMidLoadTheOtherGoesOnAndNothingIsLostOrDoubled) {
  for (int i = 0; i < 2; ++i) Start(i, {"--max-posts-per-hour", "0", "--max-posts-per-day", "0"});
  auto one = Direct(0);
  const std::string cookie = Register(one);
  ASSERT_FALSE(cookie.empty());
  constexpr int kForms = 80;
  std::atomic<int> next{0}, done{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&] {
      for (int i = next++; i < kForms; i = next++) {
        const std::string body = PostBody({{"SUB", "Load " + std::to_string(i)}, {"NG", "test.two"}});
        // A user sends the form again until the page says it is in.
        bool in = false;
        for (int attempt = 0; attempt < 20 && !in; ++attempt) {
          httplib::Client c("127.0.0.1", FFront.Port());
          auto r = Send(c, cookie, body);
          in = r && r->status == 200;
          if (!in) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!in) ++failed;
        ++done;
      }
    });
  while (done < kForms / 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  FGateways[0]->Kill(SIGKILL);
  for (auto& t : clients) t.join();
  EXPECT_EQ(failed.load(), 0) << "the other gateway did not take over";
  const auto subjects = Subjects(FInn.Port(), "test.two");
  EXPECT_EQ(subjects.size(), static_cast<std::size_t>(kForms)) << "an article was lost";
  for (const auto& [subject, count] : subjects) EXPECT_EQ(count, 1) << subject << " was posted twice";
}
}  // namespace
