// The whole road to a real news server: the composer's form, the gateway, a
// private INN, and the article read back over NNTP as a reader gets it. The
// spool back end gets the same cases where it must answer alike.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/Nntp.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {
// A header's value as an independent reader decodes it (Python's email package).
std::string ReaderDecoded(const std::string& value) {
  std::string hex;
  char b[3];
  for (const unsigned char c : value) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  const std::string cmd = "python3 -c 'import sys; from email.header import decode_header, make_header; "
                          "sys.stdout.write(str(make_header(decode_header(bytes.fromhex(sys.argv[1]).decode()))))' " +
                          hex;
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The lines of one header field as they came, CR LF dropped; empty when absent.
std::vector<std::string> FieldLines(const std::string& article, const std::string& name) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  bool in = false;
  while (pos < article.size()) {
    const auto end = article.find("\r\n", pos);
    const std::string line = article.substr(pos, end - pos);
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      if (in) lines.push_back(line);
    } else {
      in = line.rfind(name + ": ", 0) == 0;
      if (in) lines.push_back(line);
    }
    pos = end + 2;
  }
  return lines;
}

// Unfolded value of one header field.
std::string FieldValue(const std::string& article, const std::string& name) {
  std::string v;
  for (const auto& l : FieldLines(article, name)) v += v.empty() ? l.substr(name.size() + 2) : l;
  return v;
}

std::string MessageIdOnPage(const std::string& page) {
  std::smatch m;
  if (!std::regex_search(page, m, std::regex("<th>Message-ID</th><td>&lt;([^&]+)&gt;"))) return {};
  return "<" + m[1].str() + ">";
}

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
    o.Registration = false;
    o.Domain = "news.example.org";
    o.SpoolFolder = FDir.Path() + "/spool";
    FSpoolGateway = std::make_unique<TGateway>(o);
    FSpool = std::make_unique<httplib::Client>("127.0.0.1", FSpoolGateway->Start("127.0.0.1", 0));
    o.SpoolFolder = FDir.Path() + "/unused";
    o.Nntp = LoopbackNntp(Inn->Port());
    FGateway = std::make_unique<TGateway>(o);
    FClient = std::make_unique<httplib::Client>("127.0.0.1", FGateway->Start("127.0.0.1", 0));
  }
  httplib::Result Post(const std::string& body) { return Post(*FClient, body); }
  static httplib::Result Post(httplib::Client& c, const std::string& body) {
    return c.Post("/post.xp", {{"User-Agent", "Pellomar 1.0"}}, body, "application/x-www-form-urlencoded");
  }
  std::size_t SpoolFiles() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(FDir.Path() + "/spool")) n += e.path().extension() == ".msg";
    return n;
  }

  // The article as a reader gets it; empty when the server does not have it.
  static std::string ReadBack(const std::string& id) {
    TNntpTalk nntp(Inn->Port());
    nntp.Line();
    nntp.Command("MODE READER");
    // innd files the article a moment after it answered 240.
    for (int i = 0; i < 50; ++i) {
      if (nntp.Command("ARTICLE " + id).rfind("220", 0) == 0) return nntp.Block();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  // Posts the form and reads the article back; empty (with a failure) when it did not get there.
  std::string PostAndReadBack(const std::map<std::string, std::string>& fields) {
    auto r = Post(PostBody(fields));
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    const std::string id = MessageIdOnPage(r->body);
    EXPECT_FALSE(id.empty()) << r->body;
    return id.empty() ? std::string() : ReadBack(id);
  }
  static std::string GroupReply(const std::string& group) {
    TNntpTalk nntp(Inn->Port());
    nntp.Line();
    nntp.Command("MODE READER");
    return nntp.Command("GROUP " + group);
  }

  static TInnServer* Inn;
  static std::string Why;
  TTempDir FDir;
  std::unique_ptr<TGateway> FGateway, FSpoolGateway;
  std::unique_ptr<httplib::Client> FClient, FSpool;
};
TInnServer* GatewayToInn::Inn = nullptr;
std::string GatewayToInn::Why;

TEST_F(GatewayToInn, APostArrivesAndReadsBackWithArticle) {
  auto r = Post(PostBody({{"SUB", "Grüße via INN"}, {"NG", "test.one,test.two"}, {"BD", "Hello INN\n.a dot line\n."}}));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const std::string id = MessageIdOnPage(r->body);
  EXPECT_NE(r->body.find("240"), std::string::npos);
  // The Message-ID's right side is the one given (--domain).
  EXPECT_TRUE(std::regex_match(id, std::regex("<[^@<>]+@news\\.example\\.org>"))) << id;

  const std::string art = ReadBack(id);
  ASSERT_FALSE(art.empty());
  EXPECT_NE(art.find("Message-ID: " + id), std::string::npos) << art;
  EXPECT_NE(art.find("Newsgroups: test.one,test.two"), std::string::npos) << art;
  EXPECT_NE(art.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?= via INN"), std::string::npos) << art;
  EXPECT_NE(art.find("\r\n\r\nHello INN\r\n.a dot line\r\n.\r\n"), std::string::npos) << art;
  EXPECT_EQ(GroupReply("test.two").rfind("211 1 ", 0), 0u);
}

TEST_F(GatewayToInn, FromIsReadAsAnAddressAndShowsAsTyped) {
  struct Case {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"jm@example.org", "jm@example.org"},
      {"jm@example.org (Jörg Müller)", "jm@example.org (=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?=)"},
      {"\"Jörg Müller\" <jm@example.org>", "=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.org>"},
      {"Jörg Müller <jm@example.org>", "=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.org>"},
      {"Müller, Jörg <jm@example.org>", "=?UTF-8?B?TcO8bGxlciwgSsO2cmc=?= <jm@example.org>"},
      {"Smith, John <js@example.org>", "\"Smith, John\" <js@example.org>"},
      {"J. R. Smith <js@example.org>", "\"J. R. Smith\" <js@example.org>"},
      {"\"Bob & Co\" <b@example.org>", "\"Bob & Co\" <b@example.org>"},
      {"Ann Example <ann@example.org> (Köln office)", "Ann Example <ann@example.org> (=?UTF-8?B?S8O2bG4=?= office)"},
  };
  for (const auto& c : cases) {
    const std::string art = PostAndReadBack({{"FR", c.typed}});
    EXPECT_EQ(FieldValue(art, "From"), c.sent) << c.typed;
    std::string shown = ReaderDecoded(FieldValue(art, "From"));
    EXPECT_NE(shown.find(c.typed[0] == '"' ? std::string(c.typed).substr(1, std::string(c.typed).find('"', 1) - 1)
                                           : std::string(c.typed).substr(0, std::string(c.typed).find(' '))),
              std::string::npos)
        << c.typed << " shows as " << shown;
  }
}

TEST_F(GatewayToInn, AFromThatIsNoAddressIsRefusedByBothBackEnds) {
  for (const char* typed : {"jm", "Just A Name", "jörg@example.org", "Ann <ann@example.org", "ann@example.org trailing"}) {
    for (httplib::Client* c : {FClient.get(), FSpool.get()}) {
      auto r = Post(*c, PostBody({{"FR", typed}}));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 400) << typed;
      EXPECT_NE(r->body.find("The sender (From)"), std::string::npos) << typed << ": " << r->body;
    }
  }
  EXPECT_EQ(GroupReply("test.one").rfind("211 0 ", 0), 0u);
  EXPECT_EQ(SpoolFiles(), 0u);
}

// Long and 8-bit texts fold within 78 characters, encoded words within 75,
// and a reader shows exactly what was typed, also text that looks encoded.
TEST_F(GatewayToInn, HeaderLinesFoldShortAndReadBackAsTyped) {
  const std::string subject = "Grüße aus Köln an alle, die über die Brücke gehen und dort Äpfel, Öl und Süßes kaufen";
  const std::string org = "Verein für ökologische Landwirtschaft und nachhaltige Entwicklung Süddeutschlands e.V.";
  const std::string lookalike = "literal =?UTF-8?B?SGk=?= text";
  for (const auto& [field, name, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"SUB", "Subject", subject}, {"ORG", "Organization", org}, {"SUB", "Subject", lookalike}}) {
    const std::string art = PostAndReadBack({{field, text}});
    const auto lines = FieldLines(art, name);
    ASSERT_FALSE(lines.empty()) << name << ": " << art;
    const std::regex encodedWord("=\\?[^?]+\\?[BbQq]\\?[^?]*\\?=");
    for (const auto& l : lines) {
      EXPECT_LE(l.size(), 78u) << name << ": " << l;
      for (std::sregex_iterator w(l.begin(), l.end(), encodedWord), end; w != end; ++w)
        EXPECT_LE(w->length(), 75) << w->str();
    }
    EXPECT_EQ(ReaderDecoded(FieldValue(art, name)), text) << name;
  }
}

// INN compares group names exactly: TEST.ONE is not test.one, and a crosspost
// is filed where the server can; the page names where it really is.
TEST_F(GatewayToInn, ACrosspostIsReportedWhereTheServerFiledIt) {
  struct Case {
    const char* groups;
    const char* postedTo;
    const char* notIn;
  } cases[] = {
      {"TEST.ONE,test.one", "posted to test.one.", "did not file it in TEST.ONE"},
      {"test.one,no.such.group,test.two", "posted to test.one, test.two.", "did not file it in no.such.group"},
  };
  for (const auto& c : cases) {
    auto r = Post(PostBody({{"NG", c.groups}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_NE(r->body.find(c.postedTo), std::string::npos) << c.groups << ": " << r->body;
    EXPECT_NE(r->body.find(c.notIn), std::string::npos) << c.groups << ": " << r->body;
  }
  EXPECT_EQ(GroupReply("test.one").rfind("211 2 ", 0), 0u);
  EXPECT_EQ(GroupReply("test.two").rfind("211 1 ", 0), 0u);
}

// A resend of the same form (say, after an unclear outcome) carries the same
// Message-ID, so the server takes it once and the page says it is there.
TEST_F(GatewayToInn, AResendOfTheSameFormIsTakenOnce) {
  const std::string form = PostBody({{"SUB", "Resent"}});
  for (httplib::Client* c : {FClient.get(), FSpool.get()}) {
    auto first = Post(*c, form);
    auto again = Post(*c, form);
    auto other = Post(*c, PostBody({{"SUB", "Resent, changed"}}));
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_NE(again->body.find("already posted"), std::string::npos) << again->body;
    EXPECT_EQ(MessageIdOnPage(again->body), MessageIdOnPage(first->body));
    EXPECT_NE(MessageIdOnPage(other->body), MessageIdOnPage(first->body));
  }
  EXPECT_EQ(GroupReply("test.one").rfind("211 2 ", 0), 0u);
  EXPECT_EQ(SpoolFiles(), 2u);
}

// What a news server refuses, both back ends refuse, with a status that says
// whose fault it is.
TEST_F(GatewayToInn, BothBackEndsRefuseWhatANewsServerRefuses) {
  std::string big;
  while (big.size() <= DefaultMaxArticleOctets) big += std::string(990, 'x') + "\n";
  struct Case {
    const char* what;
    std::map<std::string, std::string> fields;
    int status;
  } cases[] = {
      {"empty body", {{"BD", ""}}, 400},
      {"blank body", {{"BD", " \n\t\n"}}, 400},
      {"junk", {{"NG", "junk"}}, 400},
      {"control", {{"NG", "control"}}, 400},
      {"control.cancel", {{"NG", "control.cancel"}}, 400},
      {"to.somewhere", {{"NG", "to.somewhere"}}, 400},
      {"capital letters", {{"NG", "TEST.ONE"}}, 400},
      {"unknown to the server", {{"NG", "no.such.group"}}, 400},
      {"over the size limit", {{"BD", big}}, 413},
  };
  for (const auto& c : cases) {
    for (httplib::Client* client : {FClient.get(), FSpool.get()}) {
      auto r = Post(*client, PostBody(c.fields));
      ASSERT_TRUE(r) << c.what;
      if (client == FSpool.get() && std::string(c.what) == "unknown to the server") {
        EXPECT_EQ(r->status, 200) << "the spool knows no list of groups";
        continue;
      }
      EXPECT_EQ(r->status, c.status) << c.what << (client == FSpool.get() ? " (spool)" : " (INN)") << ": " << r->body;
      EXPECT_NE(r->body.find("was not posted"), std::string::npos) << c.what;
    }
  }
  EXPECT_EQ(GroupReply("test.one").rfind("211 0 ", 0), 0u);
  EXPECT_EQ(SpoolFiles(), 1u);
}

TEST_F(GatewayToInn, AServerThatIsDownOrThrottledIs503) {
  ASSERT_TRUE(Inn->Control("throttle testing"));
  auto r = Post(PostBody());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503) << r->body;
  ASSERT_TRUE(Inn->Control("go testing"));
  ASSERT_TRUE(Inn->Control("pause testing"));
  r = Post(PostBody({{"SUB", "while paused"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503) << r->body;
  ASSERT_TRUE(Inn->Control("go testing"));
  r = Post(PostBody({{"SUB", "after go"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;

  TGatewayOptions o;
  o.Registration = false;
  o.SpoolFolder = FDir.Path() + "/down";
  o.Nntp = LoopbackNntp(TInnServer::FreePort());
  TGateway down(o);
  httplib::Client c("127.0.0.1", down.Start("127.0.0.1", 0));
  r = Post(c, PostBody());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503) << r->body;
  EXPECT_NE(r->body.find("was not posted"), std::string::npos) << r->body;
}
}  // namespace
