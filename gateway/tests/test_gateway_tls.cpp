// TLS to the news server: nntps:// through stunnel4 in front of the private
// INN, and STARTTLS with INN itself, against certificates made by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "gateway/Nntp.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/ScriptedNntp.h"
#include "gateway/tests/TestSupport.h"
#include "gateway/tests/TlsFront.h"

namespace {
class GatewayTls : public ::testing::Test {
protected:
  enum { kGood, kWrongName, kStranger };

  static void SetUpTestSuite() {
    Certs = new TTempDir;
    Why = MakeTestCertificates(Certs->Path());
    if (!Why.empty()) return;
    Inn = new TInnServer;
    Why = Inn->Start({"test.one"}, Certs->Path());
    if (!Why.empty()) return;
    Front = new TTlsFront;
    Why = Front->Start(Certs->Path(), {{"good", Inn->Port()}, {"wrongname", Inn->Port()}, {"stranger", Inn->Port()}});
  }
  static void TearDownTestSuite() {
    delete Front;
    delete Inn;
    delete Certs;
    Front = nullptr;
    Inn = nullptr;
    Certs = nullptr;
  }
  void SetUp() override {
    if (!Why.empty()) GTEST_SKIP() << "no TLS news server here: " << Why;
  }

  static TNntpTarget Tls(const std::string& host, int port, bool privateCa = true) {
    TNntpTarget t = LoopbackNntp(port);
    t.Host = host;
    t.Tls = true;
    if (privateCa) t.CaFile = Certs->Path() + "/ca.pem";
    return t;
  }
  static TArticle Sample(const std::string& id) {
    return BuildArticle({"ann@example.org", "test.one", "Over TLS", "", "Hello", "", "", ""}, std::time(nullptr), id);
  }
  static bool OnServer(const std::string& id) {
    TNntpTalk nntp(Inn->Port());
    nntp.Line();
    nntp.Command("MODE READER");
    for (int i = 0; i < 50; ++i) {
      if (nntp.Command("STAT " + id).rfind("223", 0) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  static TTempDir* Certs;
  static TInnServer* Inn;
  static TTlsFront* Front;
  static std::string Why;
};
TTempDir* GatewayTls::Certs = nullptr;
TInnServer* GatewayTls::Inn = nullptr;
TTlsFront* GatewayTls::Front = nullptr;
std::string GatewayTls::Why;

TEST_F(GatewayTls, ATrustedCertificateForTheHostPosts) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    const std::string id = std::string("<tls.") + host + "@example.org>";
    const TPostOutcome o = TNntpBackend(Tls(host, Front->Port(kGood))).Deliver(Sample(id));
    EXPECT_TRUE(o.Ok) << host << ": " << o.Detail;
    EXPECT_TRUE(OnServer(id)) << host;
  }
}

TEST_F(GatewayTls, ACertificateThatIsNotTrustedOrNotForTheHostSendsNothing) {
  struct Case {
    const char* what;
    TNntpTarget target;
  } cases[] = {
      {"wrong host name", Tls("localhost", Front->Port(kWrongName))},
      {"unknown CA", Tls("localhost", Front->Port(kStranger))},
      {"private CA not given", Tls("localhost", Front->Port(kGood), false)},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "<refused." + std::to_string(++n) + "@example.org>";
    const TPostOutcome o = TNntpBackend(c.target).Deliver(Sample(id));
    EXPECT_FALSE(o.Ok) << c.what;
    EXPECT_FALSE(o.Unknown) << c.what;
    EXPECT_EQ(o.HttpStatus, 502) << c.what;
    EXPECT_NE(o.Detail.find("certificate"), std::string::npos) << c.what << ": " << o.Detail;
  }
  TNntpTalk nntp(Inn->Port());
  nntp.Line();
  nntp.Command("MODE READER");
  EXPECT_EQ(nntp.Command("GROUP test.one").rfind("211 0 ", 0), 0u);
}

TEST_F(GatewayTls, StartTlsUpgradesThePlainConnectionOrSendsNothing) {
  TNntpTarget t = LoopbackNntp(Inn->Port());
  t.StartTls = true;
  t.CaFile = Certs->Path() + "/ca.pem";
  TPostOutcome o = TNntpBackend(t).Deliver(Sample("<starttls.1@example.org>"));
  EXPECT_TRUE(o.Ok) << o.Detail;
  EXPECT_TRUE(OnServer("<starttls.1@example.org>"));

  // A server without STARTTLS: never falls back to plain.
  TScriptedNntp plain({});
  t.Port = plain.Port();
  o = TNntpBackend(t).Deliver(Sample("<starttls.2@example.org>"));
  plain.Finish();
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.HttpStatus, 503);
  EXPECT_NE(o.Detail.find("STARTTLS"), std::string::npos) << o.Detail;
  EXPECT_TRUE(plain.Article().empty());
  for (const auto& c : plain.Commands()) EXPECT_NE(c, "POST");
}
}  // namespace
