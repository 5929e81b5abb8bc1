// The whole road to a real news server: the composer's form, the gateway, a
// private INN, and the article read back over NNTP as a reader gets it. The
// spool back end gets the same cases where it must answer alike.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/Nntp.h"
#include "gateway/tests/InnSuite.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/StrUtils.h"
#include "tests/kit/SmtpServer.h"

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

// What a reader makes of an article's body (flowed-decode.py): a line of
// Content-Type parameters, then "depth<TAB>text" per logical line.
std::string ReaderJoined(const std::string& article, const std::string& folder) {
  const std::string path = folder + "/article.eml";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(article.data(), 1, article.size(), f);
    std::fclose(f);
  }
  std::string out;
  const std::string here = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/'));
  if (FILE* p = ::popen(("python3 " + here + "/flowed-decode.py < " + path).c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string UrlEncoded(const std::string& s) { return PercentEncoded(s, IsUrlUnreserved); }

std::string MessageIdOnPage(const std::string& page) {
  std::smatch m;
  if (!std::regex_search(page, m, std::regex("<th>Message-ID</th><td>&lt;([^&]+)&gt;"))) return {};
  return "<" + m[1].str() + ">";
}

class GatewayToInn : public TInnSuite {
protected:
  void SetUp() override {
    TInnSuite::SetUp();
    if (IsSkipped()) return;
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

  TTempDir FDir;
  std::unique_ptr<TGateway> FGateway, FSpoolGateway;
  std::unique_ptr<httplib::Client> FClient, FSpool;
};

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
    EXPECT_EQ(first->get_header_value("Corvalen-Outcome"), "posted");
    EXPECT_EQ(again->get_header_value("Corvalen-Outcome"), "already-posted");
    EXPECT_EQ(first->get_header_value("Corvalen-Message-ID"), MessageIdOnPage(first->body));
    EXPECT_EQ(again->get_header_value("Corvalen-Message-ID"), MessageIdOnPage(first->body));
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
        EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "posted");
        continue;
      }
      EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "refused") << c.what;
      EXPECT_FALSE(r->has_header("Corvalen-Message-ID")) << c.what;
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
  EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "refused");
}
// What the composer's Additional page adds: Reply-To and the other headers
// a poster may set, encoded and folded like the rest, listed on the pages.
TEST_F(GatewayToInn, ReplyToAndOtherHeadersArriveInTheStoredArticle) {
  const std::string note = "Grüße aus Köln an alle Leser dieser Gruppe, die über die Brücke gehen und Äpfel kaufen";
  const std::map<std::string, std::string> fields = {
      {"RT", "Jörg Müller <jm@example.org>, Smith, John <js@example.org>"},
      {"HD", "Followup-To: test.two\nX-Note: " + note + "\nkeywords: gateway, tests\n\nMail-Copies-To: nobody"}};
  auto preview = Post(PostBody(fields, true));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->status, 200) << preview->body;
  EXPECT_NE(preview->body.find("\nFollowup-To: test.two\n"), std::string::npos) << preview->body;

  auto r = Post(PostBody(fields));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  for (const auto* page : {&preview->body, &r->body}) {
    EXPECT_NE(page->find("<tr><th>Reply-To</th><td>Jörg Müller &lt;jm@example.org&gt;, &quot;Smith, John&quot; "
                         "&lt;js@example.org&gt;</td></tr>"),
              std::string::npos)
        << *page;
    EXPECT_NE(page->find("<tr><th>X-Note</th><td>" + note + "</td></tr>"), std::string::npos) << *page;
    EXPECT_NE(page->find("<tr><th>Keywords</th><td>gateway, tests</td></tr>"), std::string::npos) << *page;
  }

  const std::string art = ReadBack(MessageIdOnPage(r->body));
  ASSERT_FALSE(art.empty());
  EXPECT_EQ(FieldValue(art, "Reply-To"),
            "=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.org>, \"Smith, John\" <js@example.org>");
  EXPECT_EQ(FieldValue(art, "Followup-To"), "test.two");
  EXPECT_EQ(FieldValue(art, "Keywords"), "gateway, tests");
  EXPECT_EQ(FieldValue(art, "Mail-Copies-To"), "nobody");
  EXPECT_EQ(ReaderDecoded(FieldValue(art, "X-Note")), note);
  for (const char* name : {"Reply-To", "X-Note"})
    for (const auto& l : FieldLines(art, name)) EXPECT_LE(l.size(), 78u) << l;
}

// A typed text goes out as format=flowed: long paragraphs, quotes at their
// depth, stuffed lines and the signature come back whole when a reader joins
// the lines again, and no line is longer than 78 octets.
TEST_F(GatewayToInn, AFlowedArticleReadsBackAsTypedParagraphs) {
  std::string para, quoted, deeper;
  for (int i = 0; i < 40; ++i) para += (i ? " " : "") + std::string("word") + std::to_string(i);
  for (int i = 0; i < 25; ++i) quoted += (i ? " " : "") + std::string("quoted") + std::to_string(i);
  for (int i = 0; i < 20; ++i) deeper += (i ? " " : "") + std::string("älter") + std::to_string(i);
  const std::string sig = "Ann Example, who writes a signature line that is longer than seventy-eight octets";
  const std::string body = para + "\n\nAnn wrote:\n> " + quoted + "\n>> " + deeper + "\n\nFrom here on,  two blanks " +
                           para + "\n  indented\n-- \n" + sig;
  const std::string expected = "format=flowed delsp=no\n0\t" + para + "\n0\t\n0\tAnn wrote:\n1\t" + quoted + "\n2\t" +
                               deeper + "\n0\t\n0\tFrom here on,  two blanks " + para + "\n0\t  indented\n0\t-- \n0\t" + sig +
                               "\n";
  const std::string art = PostAndReadBack({{"BD", body}});
  ASSERT_FALSE(art.empty());
  EXPECT_EQ(ReaderJoined(art, FDir.Path()), expected) << art;
  const std::string text = art.substr(art.find("\r\n\r\n") + 4);
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = text.find("\r\n", pos) + 2, ++lines)
    EXPECT_LE(text.find("\r\n", pos) - pos, 78u) << text.substr(pos, text.find("\r\n", pos) - pos);
  EXPECT_GT(lines, 12u);
  // The preview shows those lines as they go.
  auto preview = Post(PostBody({{"BD", body}}, true));
  ASSERT_TRUE(preview);
  EXPECT_NE(preview->body.find("&gt;&gt; älter0 "), std::string::npos) << preview->body;
  EXPECT_NE(preview->body.find("\n From here on,  two blanks "), std::string::npos) << preview->body;
}

// The same article as tin and slrn show it on a terminal: every word of the
// paragraph in order, the quote under its marks, the signature, and no line
// of the text over 80 columns although the terminal is wider.
TEST_F(GatewayToInn, TinAndSlrnShowAFlowedArticleWithinEightyColumns) {
  std::string para, quoted;
  for (int i = 0; i < 60; ++i) para += (i ? " " : "") + std::string("para") + std::to_string(i);
  for (int i = 0; i < 30; ++i) quoted += (i ? " " : "") + std::string("quote") + std::to_string(i);
  const std::string body = "Ann wrote:\n> " + quoted + "\n\n" + para + "\n-- \nSigned Bob";
  ASSERT_FALSE(PostAndReadBack({{"BD", body}, {"SUB", "Shown by readers"}}).empty());
  const std::string here = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/'));
  for (const std::string reader : {"tin", "slrn"}) {
    SCOPED_TRACE(reader);
    std::string screen;
    const std::string cmd = here + "/reader-show.sh " + reader + " " + std::to_string(Inn->Port()) + " test.one 'Signed Bob' " +
                            FDir.Path() + "/" + reader + " 2>&1";
    int rc = -1;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) screen.append(buf, n);
      rc = ::pclose(p);
    }
    if (WIFEXITED(rc) && WEXITSTATUS(rc) == 3) GTEST_SKIP() << screen;
    ASSERT_EQ(rc, 0) << screen;
    std::string words;
    std::size_t next = 0, quote = 0;
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("para") == std::string::npos && line.find("quote") == std::string::npos) continue;
      EXPECT_LE(line.find_last_not_of(' ') + 1, 80u) << line << "\n" << screen;
      std::istringstream in(line);
      for (std::string w; in >> w;) {
        if (w == "para" + std::to_string(next)) ++next;
        if (w == "quote" + std::to_string(quote)) {
          ++quote;
          EXPECT_EQ(line[0], '>') << line;
        }
      }
    }
    EXPECT_EQ(next, 60u) << "the paragraph in order\n" << screen;
    EXPECT_EQ(quote, 30u) << "the quote in order\n" << screen;
  }
}

// A followup's References as the composer sends them, and the parent read back
// by its Message-ID from either back end: as a news server keeps it, 404 when
// unknown, and never for an address that names no Message-ID.
TEST_F(GatewayToInn, ArticlesAreServedByMessageIdAndReferencesThreadThem) {
  const std::string refs = "<first.1@example.org> <second.2@example.org>";
  for (httplib::Client* client : {FClient.get(), FSpool.get()}) {
    auto r = Post(*client, PostBody({{"SUB", "Re: Threads"}, {"HD", "References: " + refs}}));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const std::string id = MessageIdOnPage(r->body);
    if (client == FClient.get()) {
      ASSERT_FALSE(ReadBack(id).empty());
    }
    auto a = client->Get("/article.xp?id=" + UrlEncoded(id));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200) << a->body;
    EXPECT_EQ(a->get_header_value("Content-Type"), "message/rfc822");
    EXPECT_EQ(FieldValue(a->body, "Message-ID"), id) << a->body;
    EXPECT_EQ(FieldValue(a->body, "References"), refs) << a->body;
    EXPECT_NE(a->body.find("\r\n\r\nLine one\r\nLine two\r\n"), std::string::npos) << a->body;

    auto unknown = client->Get("/article.xp?id=" + UrlEncoded("<nobody.knows@example.org>"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_NE(unknown->body.find("There is no article &lt;nobody.knows@example.org&gt; here."), std::string::npos)
        << unknown->body;
    for (const char* bad : {"/article.xp", "/article.xp?id=nonsense", "/article.xp?id=%3Ca%40b%3E&id=%3Cc%40d%3E",
                            "/article.xp?id=%3Ca%0D%0APath:%20x%40b%3E"}) {
      auto b = client->Get(bad);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->status, 400) << bad;
    }
  }
  // The server threads it: its overview carries the References.
  TNntpTalk nntp(Inn->Port());
  nntp.Line();
  nntp.Command("MODE READER");
  ASSERT_EQ(nntp.Command("GROUP test.one").rfind("211 ", 0), 0u);
  ASSERT_EQ(nntp.Command("OVER 1-").rfind("224", 0), 0u);
  const std::string over = nntp.Block();
  EXPECT_NE(over.find("\tRe: Threads\t"), std::string::npos) << over;
  EXPECT_NE(over.find("\t" + refs + "\t"), std::string::npos) << over;
}

// Headers the news system sets, or that change where and how an article
// goes, are refused by name; so is anything that would smuggle one in.
TEST_F(GatewayToInn, ForbiddenHeadersAndInjectionsAreRefusedAndNothingIsPosted) {
  struct Case {
    const char* field;
    std::string value;
    const char* named;  // on the page
  } cases[] = {
      {"HD", "Path: evil", "The header Path cannot be set"},
      {"HD", "Message-ID: <x@example.org>", "The header Message-ID cannot"},
      {"HD", "Date: Tue, 02 Jan 2024 03:04:05 +0000", "The header Date cannot"},
      {"HD", "X-A: ok\nControl: cancel <x@example.org>", "The header Control cannot"},
      {"HD", "Approved: mod@example.org", "The header Approved cannot"},
      {"HD", "Supersedes: <x@example.org>", "The header Supersedes cannot"},
      {"HD", "Injection-Info: news.example.org", "The header Injection-Info cannot"},
      {"HD", "Xref: news.example.org test.one:1", "The header Xref cannot"},
      {"HD", "Lines: 3", "The header Lines cannot"},
      {"HD", "Sender: x@example.org", "The header Sender cannot"},
      {"HD", "Content-Type: text/html", "The header Content-Type cannot"},
      {"HD", "MIME-Version: 1.0", "The header MIME-Version cannot"},
      {"HD", "newsgroups: test.two", "The header newsgroups cannot be given among the other headers"},
      {"HD", "Reply-To: x@example.org", "The header Reply-To cannot be given among the other headers"},
      {"HD", "X-A: b\r\nPath: evil", "Line 1 of the other headers must not hold a line break"},
      {"HD", "X-A: b\rPath: evil", "Line 1 of the other headers must not hold a line break"},
      {"HD", "X-A: b\n Path: evil", "Line 2 of the other headers starts with a blank"},
      {"HD", "X-A: b\x01", "Line 1 of the other headers holds a control character"},
      {"HD", "X-A b", "Line 1 of the other headers is not in the form"},
      {"HD", "X-A: one\nx-a: two", "The header x-a is given twice"},
      {"HD", "Followup-To: test.two,no good", "The header Followup-To names newsgroups"},
      {"HD", "Distribution: world,", "The header Distribution has an empty entry"},
      {"HD", "Expires: morgen früh", "The header Expires must be plain ASCII"},
      {"HD", "References: <a@example.org> nonsense", "The header References must be a list of Message-IDs"},
      {"HD", "References: <a@example.org>,<b@example.org>", "The header References must be a list of Message-IDs"},
      {"HD", "References: <a b@example.org>", "The header References must be a list of Message-IDs"},
      {"HD", "References: <" + std::string(250, 'a') + "@example.org>", "The header References must be a list"},
      {"HD", "X-Empty:   ", "The header X-Empty has no value"},
      {"RT", "ann@example.org\r\nPath: evil", "The reply address (Reply-To) must not hold a line break"},
      {"RT", "ann@example.org, Just A Name", "The reply address (Reply-To)"},
      {"RT", "ann@example.org,,bob@example.org", "The reply address (Reply-To) has an empty entry"},
      {"CC", "Ann <ann@example.org>", "&quot;Ann &lt;ann@example.org&gt;&quot; is not an address alone"},
      {"CC", "a@example.org\r\nRCPT TO:<b@example.org>", "The copy addresses (CC) must not hold a line break"},
      {"CC", "a0@x.example,a1@x.example,a2@x.example,a3@x.example,a4@x.example,a5@x.example,a6@x.example,"
             "a7@x.example,a8@x.example,a9@x.example,a10@x.example",
       "at most 10 addresses"},
  };
  for (const auto& c : cases) {
    for (httplib::Client* client : {FClient.get(), FSpool.get()}) {
      auto r = Post(*client, PostBody({{c.field, c.value}}));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 400) << c.value;
      EXPECT_NE(r->body.find("was not posted"), std::string::npos) << c.value << ": " << r->body;
      EXPECT_NE(r->body.find(c.named), std::string::npos) << c.value << ": " << r->body;
    }
  }
  EXPECT_EQ(GroupReply("test.one").rfind("211 0 ", 0), 0u);
  EXPECT_EQ(SpoolFiles(), 0u);
}

// The copies go out after the post, one transaction per address; a refused
// address is named while the article stays posted, and a resend that the
// server already has mails nothing again.
TEST_F(GatewayToInn, CopiesAreMailedOncePerAddressAfterThePost) {
  TSmtpServer smtp;
  ASSERT_GT(smtp.Port(), 0) << "python3-aiosmtpd is needed";
  TGatewayOptions o;
  o.Registration = false;
  o.Domain = "news.example.org";
  o.SpoolFolder = FDir.Path() + "/mailing";
  o.Nntp = LoopbackNntp(Inn->Port());
  o.Smtp.Host = "127.0.0.1";
  o.Smtp.Port = smtp.Port();
  o.Smtp.From = "gateway@news.example.org";
  TGateway mailing(o);
  httplib::Client c("127.0.0.1", mailing.Start("127.0.0.1", 0));
  const std::string form =
      PostBody({{"CC", "c@y.example, refused@y.example,d@y.example"}, {"RT", "Ann <reply@example.org>"}});

  auto r = Post(c, form);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_NE(r->body.find("Your article was posted to test.one."), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("A copy was mailed to c@y.example, d@y.example."), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("No copy was mailed to refused@y.example: "), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("550"), std::string::npos) << r->body;
  const std::string id = MessageIdOnPage(r->body);
  ASSERT_FALSE(ReadBack(id).empty());

  auto taken = smtp.Taken();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].To, std::vector<std::string>{"c@y.example"});
  EXPECT_EQ(taken[1].To, std::vector<std::string>{"d@y.example"});
  for (const auto& m : taken) {
    EXPECT_EQ(m.From, "gateway@news.example.org");
    EXPECT_EQ(m.Data.rfind("To: c@y.example,\r\n refused@y.example,\r\n d@y.example\r\n", 0), 0u) << m.Data;
    for (const std::string& line : std::vector<std::string>{"From: Ann Example <ann@example.org>", "Newsgroups: test.one", "Subject: Hello",
                                   "Reply-To: Ann <reply@example.org>", "Message-ID: " + id})
      EXPECT_NE(m.Data.find("\r\n" + line + "\r\n"), std::string::npos) << line << " in " << m.Data;
    EXPECT_EQ(m.Data.find("\r\nPath:"), std::string::npos) << m.Data;
    EXPECT_NE(m.Data.find("\r\n\r\nLine one\r\nLine two\r\n"), std::string::npos) << m.Data;
  }

  r = Post(c, form);
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("already posted"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find("they went out with the first send"), std::string::npos) << r->body;
  EXPECT_EQ(smtp.Taken().size(), 2u);
}

// Without a mail server the article still goes, and the page says plainly
// that no copies were mailed and why; a post that fails mails none.
TEST_F(GatewayToInn, WithoutAMailServerThePostGoesAndThePageSaysNoCopies) {
  struct Case {
    const char* groups;
    bool preview;
    int status;
    const char* says;
  } cases[] = {
      {"test.one", false, 200, "No copies were mailed to c@y.example, d@y.example: this gateway is not set up to send mail"},
      {"test.one", true, 200, "No copies will be mailed to c@y.example, d@y.example: this gateway is not set up"},
      {"no.such.group", false, 400, "copies go out only once the article is known to be posted"},
  };
  for (const auto& c : cases) {
    auto r = Post(PostBody({{"NG", c.groups}, {"CC", "c@y.example,d@y.example"}}, c.preview));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    EXPECT_NE(r->body.find(c.says), std::string::npos) << r->body;
  }
  EXPECT_EQ(GroupReply("test.one").rfind("211 1 ", 0), 0u);
}

}  // namespace
