// The gateway's answers over HTTP, against an in-process server and a temporary spool.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "gateway/Gateway.h"
#include "gateway/tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {
// These tests run a real gateway in the test process and talk to it over loopback HTTP, then check
// both the answers and the files left in the spool. SetUp starts it with registration switched on,
// so a test usually signs up through Register, sends forms with the returned cookie through Post,
// and reads what was stored through Articles. Restart swaps in a new gateway and client while the
// temporary folder stays, so whatever holds after it must have come from the spool. PostBody, from
// the test support, supplies a valid form whose fields a test overrides one by one. Tests of
// refusals also check that the spool gained no article.
class GatewayHttp : public ::testing::Test {
protected:
  void SetUp() override { Restart(true); }

  TGatewayOptions Options(bool registration) const {
    TGatewayOptions o;
    o.SpoolFolder = FDir.Path() + "/spool";
    o.Registration = registration;
    return o;
  }

  // The old gateway is destroyed before the new one is built, so two never work on the same spool
  // at once. Port 0 lets the system pick a free port, which can differ each time, so the client
  // has to be rebuilt as well. Any cookie a test already holds is kept by the test, not here.
  void Restart(bool registration) {
    FGateway.reset();
    FGateway = std::make_unique<TGateway>(Options(registration));
    FPort = FGateway->Start("127.0.0.1", 0);
    FClient = std::make_unique<httplib::Client>("127.0.0.1", FPort);
  }

  // Signs up and returns only the hex value of the cookie, which Post puts behind "CVREG=" again.
  // It uses EXPECT and not ASSERT because the fatal macros can only return from a void function.
  // On failure the result is an empty string, which Post would send as no cookie at all.
  std::string Register() {
    auto r = FClient->Post("/rg_enter.xp", "name=Ann&email=ann%40example.org", "application/x-www-form-urlencoded");
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200);
    std::smatch m;
    // The match object keeps iterators into this string, so the header value needs a name that
    // outlives the search; a temporary would not compile.
    const std::string cookie = r->get_header_value("Set-Cookie");
    EXPECT_TRUE(std::regex_search(cookie, m, std::regex("^CVREG=([0-9a-f]+);")));
    return m.size() > 1 ? m[1].str() : std::string();
  }

  // An empty cookie means that no Cookie header is sent, which is a different case from a wrong
  // value. The User-Agent is fixed because it ends up in the stored article, where
  // SendStoresAStandardArticle looks for it.
  httplib::Result Post(const std::string& body, const std::string& cookie) {
    httplib::Headers h;
    if (!cookie.empty()) h.emplace("Cookie", "CVREG=" + cookie);
    h.emplace("User-Agent", "Pellomar 1.0");
    return FClient->Post("/post.xp", h, body, "application/x-www-form-urlencoded");
  }

  // Reads only the top level of the spool, so files in its tmp folder are not counted. The order
  // of a directory iteration is unspecified: at(0) is meaningful only when exactly one article is
  // stored. Binary mode keeps CR LF as it is on disk.
  std::vector<std::string> Articles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(FDir.Path() + "/spool"))
      if (e.path().extension() == ".msg") {
        std::ifstream in(e.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    return out;
  }

  TTempDir FDir;
  std::unique_ptr<TGateway> FGateway;
  std::unique_ptr<httplib::Client> FClient;
  int FPort = 0;
};

TEST_F(GatewayHttp, SignUpSetsARandomLongLivedHttpOnlyCookieThatSurvivesARestart) {
  auto page = FClient->Get("/rg_enter.xp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("action=\"/rg_enter.xp\""), std::string::npos);
  EXPECT_NE(page->body.find("name=\"name\""), std::string::npos);
  EXPECT_NE(page->body.find("name=\"email\""), std::string::npos);

  auto r = FClient->Post("/rg_enter.xp", "name=Ann&email=ann%40example.org", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  const std::string c = r->get_header_value("Set-Cookie");
  EXPECT_TRUE(std::regex_search(c, std::regex("^CVREG=[0-9a-f]{32};"))) << c;
  // 31536000 seconds are 365 days of 24 hours.
  for (const char* attr : {"; HttpOnly", "; SameSite=Lax", "; Path=/", "; Max-Age=31536000", "; Expires="})
    EXPECT_NE(c.find(attr), std::string::npos) << attr;
  EXPECT_NE(r->body.find("registered"), std::string::npos);

  // The same name and email sign up twice and must get different values, so the cookie cannot be
  // derived from the form.
  const std::string a = Register(), b = Register();
  EXPECT_NE(a, b);
  // The file keeps only hashes: no cookie value can be read back from it.
  std::ifstream in(FDir.Path() + "/spool/registrations");
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(stored.find(a), std::string::npos);

  // The new gateway has only the spool to go on, so accepting the old cookie shows that the
  // registration was written to disk and can be checked from its hash.
  Restart(true);
  auto ok = Post(PostBody(), a);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << ok->body;
  EXPECT_EQ(Articles().size(), 1u);
}

TEST_F(GatewayHttp, SignUpRefusesIncompleteOrBadForms) {
  // The cases are a missing email, a missing name, an empty name, a line feed inside the name, a
  // byte that is not valid UTF-8, and a percent escape cut off after one digit. Each must bring
  // the form back, so the visitor can try again, and must not hand out a cookie.
  for (const char* body : {"name=Ann", "email=a%40b", "name=&email=a%40b", "name=A%0Ab&email=a%40b",
                                 "name=%FF&email=a%40b", "name=%4"}) {
    auto r = FClient->Post("/rg_enter.xp", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_FALSE(r->has_header("Set-Cookie")) << body;
    EXPECT_NE(r->body.find("<form"), std::string::npos) << body;
  }
}

TEST_F(GatewayHttp, PostsWithoutAKnownCookieAreRefusedAndNothingIsStored) {
  const std::string known = Register();
  // The values are no cookie, a well-formed value that was never issued, a real value with one
  // digit too many, and one that turns the header into "CVREG=x; CVREG", whose second pair has no
  // value. The third would pass if only a prefix were compared.
  for (const std::string& cookie : {std::string(), std::string("0123456789abcdef0123456789abcdef"), known + "0",
                                   std::string("x; CVREG")}) {
    // A preview stores nothing, yet it needs the registration just as a send does.
    for (const bool preview : {false, true}) {
      auto r = Post(PostBody({}, preview), cookie);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 403) << cookie;
      EXPECT_NE(r->body.find("href=\"/rg_enter.xp\""), std::string::npos);
      EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "not-registered");
      EXPECT_FALSE(r->has_header("Corvalen-Message-ID"));
    }
  }
  EXPECT_TRUE(Articles().empty());

  // With registration off the same post without a cookie goes through, so the 403 above came from
  // the registration check and not from the form.
  Restart(false);  // --no-registration
  auto r = Post(PostBody(), "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
}

// Whoever may post may read an article back, nobody else.
TEST_F(GatewayHttp, ArticlesByMessageIdNeedTheRegistrationThatPostingNeeds) {
  const std::string cookie = Register();
  auto sent = Post(PostBody(), cookie);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200);
  std::smatch m;
  // The page shows the Message-ID escaped, so the pattern looks for the entities in place of angle
  // brackets. Excluding "&" from the capture makes it stop at the closing entity and leaves the
  // bare id.
  ASSERT_TRUE(std::regex_search(sent->body, m, std::regex("&lt;([^&]+)&gt;")));
  // The brackets belong to the id and have to be percent-encoded in a query: <a@b> is sent as
  // %3Ca@b%3E.
  const std::string path = "/article.xp?id=%3C" + m[1].str() + "%3E";
  for (const std::string& c : {std::string(), std::string("0123")}) {
    httplib::Headers h;
    if (!c.empty()) h.emplace("Cookie", "CVREG=" + c);
    auto r = FClient->Get(path, h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_NE(r->body.find("No article is shown."), std::string::npos) << r->body;
  }
  auto r = FClient->Get(path, {{"Cookie", "CVREG=" + cookie}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The line breaks on both sides show that this is a whole header line of the raw article; here
  // the brackets are not escaped.
  EXPECT_NE(r->body.find("\r\nMessage-ID: <" + m[1].str() + ">\r\n"), std::string::npos) << r->body;
}

TEST_F(GatewayHttp, BadPostsAnswer400WithAPageAndStoreNothing) {
  const std::string cookie = Register();
  // One octet more than the 998 that LimitsAtTheirEdgesPass sends with success.
  const std::string longLine(999, 'x');
  // Each case pairs a form with a piece of text the error page must contain, so a refusal for the
  // wrong reason fails too. The cases with "-" as a value expect the answer for a missing field.
  // Texts with a NUL are built with an explicit length, since a plain literal would end at the
  // NUL. Forms with broken escapes or raw bytes are written out by hand, because an encoder would
  // produce valid ones. "a.a" and "A.A" count as two groups, unlike the exact duplicate in
  // LimitsAtTheirEdgesPass.
  struct Case {
    const char* what;
    std::string body;
    const char* says;
  } cases[] = {
      {"missing From", PostBody({{"FR", "-"}}), "FR is missing"},
      {"missing body", PostBody({{"BD", "-"}}), "BD is missing"},
      {"missing groups", PostBody({{"NG", "-"}}), "NG is missing"},
      {"empty subject", PostBody({{"SUB", "  "}}), "subject must not be empty"},
      {"neither send nor preview", PostBody({{"DOSEND", "-"}}), "DOPREV"},
      {"both send and preview", PostBody({{"DOPREV", "Preview"}}), "DOPREV"},
      {"LF in subject", PostBody({{"SUB", "Hi\nBcc: x@y.z"}}), "line break"},
      {"CR in From", PostBody({{"FR", "a@b.c\rX-Evil: 1"}}), "line break"},
      {"LF in groups", PostBody({{"NG", "test.one\nX: y"}}), "line break"},
      {"CR in organization", PostBody({{"ORG", "Org\r"}}), "line break"},
      {"NUL in From", PostBody({{"FR", std::string("a@b.c\0x", 7)}}), "NUL"},
      {"NUL in body", PostBody({{"BD", std::string("a\0b", 3)}}), "NUL"},
      {"bad group name", PostBody({{"NG", "test..one"}}), "not a valid newsgroup name"},
      {"group with space", PostBody({{"NG", "test one"}}), "not a valid newsgroup name"},
      {"empty group", PostBody({{"NG", "test.one,,test.two"}}), "empty"},
      {"five groups", PostBody({{"NG", "a.a,b.b,c.c,d.d,e.e"}}), "At most 4"},
      {"five groups by their spelling", PostBody({{"NG", "a.a,b.b,c.c,d.d,A.A"}}), "At most 4"},
      {"line of 999 octets", PostBody({{"BD", "ok\n" + longLine}}), "998"},
      {"invalid UTF-8 in subject", "FR=a%40b.c&NG=a.b&SUB=%C3%28&BD=x&DOSEND=Send", "UTF-8"},
      {"invalid UTF-8 in body", "FR=a%40b.c&NG=a.b&SUB=s&BD=%ED%A0%80&DOSEND=Send", "UTF-8"},
      {"truncated percent", "FR=a%40b.c&NG=a.b&SUB=s&BD=x%4&DOSEND=Send", "percent-encoding"},
      {"bad percent digits", "FR=a%40b.c&NG=a.b&SUB=s%G1&BD=x&DOSEND=Send", "percent-encoding"},
      {"raw 8-bit bytes", "FR=a%40b.c&NG=a.b&SUB=\xC3\xA9&BD=x&DOSEND=Send", "bytes"},
      {"raw line break", "FR=a%40b.c&NG=a.b&SUB=s&BD=x\r\n&DOSEND=Send", "bytes"},
      {"field twice", PostBody({}) + "&NG=other.group", "twice"},
      {"garbage", "\x01\x02\xff garbage", "bytes"},
      {"empty", "", "missing"},
  };
  for (const auto& c : cases) {
    auto r = Post(c.body, cookie);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, 400) << c.what;
    EXPECT_NE(r->body.find(c.says), std::string::npos) << c.what << ": " << r->body;
    EXPECT_NE(r->body.find("</html>"), std::string::npos) << c.what;
    EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "refused") << c.what;
    EXPECT_FALSE(r->has_header("Corvalen-Message-ID")) << c.what;
  }
  // Checked once after all the cases: a single article stored by any of them would show here.
  EXPECT_TRUE(Articles().empty());
}

TEST_F(GatewayHttp, LimitsAtTheirEdgesPass) {
  const std::string cookie = Register();
  const std::string line998(998, 'y');
  // A line of exactly 998 octets, exactly four groups, and five entries that come down to four
  // once the exact repeat is dropped.
  for (const auto& body : {PostBody({{"BD", line998}}), PostBody({{"NG", "a.a,b.b,c.c,d.d"}}),
                           PostBody({{"NG", "a.a,b.b,c.c,d.d,a.a"}}) /* a duplicate is not a fifth group */}) {
    auto r = Post(body, cookie);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
  }
  EXPECT_EQ(Articles().size(), 3u);
}

TEST_F(GatewayHttp, RequestsOverOneMebibyteAre413WithAPage) {
  const std::string cookie = Register();
  std::string body = PostBody({{"BD", "x"}});
  // The padding brings the form to one octet over the limit. "&pad=" takes 5 octets, so a form of
  // 100 octets would get 1048576 - 100 - 5 + 1 = 1048472 letters, and 100 + 5 + 1048472 = 1048577.
  // The extra field is itself harmless: the same form with one letter less is accepted below.
  body += "&pad=" + std::string(1024 * 1024 - body.size() - 5 + 1, 'a');
  ASSERT_EQ(body.size(), 1024u * 1024 + 1);
  auto r = Post(body, cookie);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_NE(r->body.find("1 MiB"), std::string::npos);
  EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "refused") << "httplib's own refusals say it too";
  EXPECT_TRUE(Articles().empty());

  body.pop_back();  // exactly 1 MiB is taken
  r = Post(body, cookie);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body.substr(0, 500);
}

TEST_F(GatewayHttp, PreviewShowsTheArticleEscapedAndStoresNothing) {
  const std::string cookie = Register();
  // Markup is placed in the subject, the sender and the body, since each reaches the page by its
  // own field. The final true asks for a preview instead of a send.
  auto r = Post(PostBody({{"SUB", "<script>alert(1)</script>"}, {"FR", "\"Bob & Co\" <b@x.y>"},
                          {"BD", "</pre><img src=x onerror=alert(2)>\n'quoted'"}},
                         true),
                cookie);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "preview");
  EXPECT_FALSE(r->has_header("Corvalen-Message-ID")) << "a preview's Message-ID is never used";
  // The last needle ends in "<" so that it matches the typed closing tag followed at once by
  // another tag, not every </pre> on the page.
  for (const char* raw : {"<script>", "<img", "</pre><"}) EXPECT_EQ(r->body.find(raw), std::string::npos) << raw;
  // The escaped forms must be present as well, or a page that simply dropped the typed text would
  // pass. Message-ID and Date appear as placeholders because a preview does not fix them.
  for (const char* shown : {"Subject: &lt;script&gt;alert(1)&lt;/script&gt;", "From: &quot;Bob &amp; Co&quot; &lt;b@x.y&gt;",
                            "&lt;/pre&gt;&lt;img src=x onerror=alert(2)&gt;", "&#39;quoted&#39;", "Newsgroups: test.one",
                            "Message-ID: (given when it is sent)", "Date: (given when it is sent)"})
    EXPECT_NE(r->body.find(shown), std::string::npos) << shown;
  EXPECT_TRUE(Articles().empty());
}

// The pages show what was typed, never the encoded words that went out.
TEST_F(GatewayHttp, PagesShowTheDecodedTexts) {
  const std::string cookie = Register();
  // The subject contains something that already looks like an encoded word. SGk= is base64 for
  // "Hi", but it was typed literally, so the pages must show it as typed and not decode it.
  const std::string subject = "Grüße aus Köln, literal =?UTF-8?B?SGk=?= and a long tail to make it fold somewhere";
  const std::string from = "Jörg Müller <jm@example.org>", org = "Verein für ökologische Landwirtschaft";
  const auto fields = std::map<std::string, std::string>{{"SUB", subject}, {"FR", from}, {"ORG", org}};
  auto preview = Post(PostBody(fields, true), cookie);
  ASSERT_TRUE(preview);
  ASSERT_EQ(Post(PostBody(fields), cookie)->status, 200);
  auto index = FClient->Get("/");
  ASSERT_TRUE(index);
  std::smatch link;
  // The index is the only source of the article's address; the capture takes the path out of its
  // link.
  ASSERT_TRUE(std::regex_search(index->body, link, std::regex("href=\"(/article/[^\"]+)\"")));
  auto article = FClient->Get(link[1].str());
  ASSERT_TRUE(article);
  // The preview stored nothing, so the only article is the one sent. Without this check the test
  // could pass on a gateway that never encodes.
  ASSERT_NE(Articles().at(0).find("=?UTF-8?B?"), std::string::npos) << "the stored article is encoded";
  for (const auto* page : {&preview->body, &index->body, &article->body}) {
    EXPECT_NE(page->find("Grüße aus Köln, literal =?UTF-8?B?SGk=?= and a long tail"), std::string::npos) << *page;
    EXPECT_NE(page->find("Jörg Müller"), std::string::npos) << *page;
    // Base64 of "Gr" starts with R3, so this finds the encoded form of "Grüße" while leaving the
    // literal word, which starts with SGk, alone.
    EXPECT_EQ(page->find("?UTF-8?B?R3"), std::string::npos) << *page;
  }
  for (const auto* page : {&preview->body, &article->body})
    EXPECT_NE(page->find("Organization: " + org), std::string::npos) << *page;
}

TEST_F(GatewayHttp, SendStoresAStandardArticle) {
  const std::string cookie = Register();
  auto r = Post(PostBody({{"SUB", "Grüße aus Köln"}, {"FR", "Jörg Müller <joerg@example.org>"},
                          {"NG", "de.test,test.one"}, {"BD", "Hallo\n.dot line\n\nEnde – tschüs"}}),
                cookie);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  const auto arts = Articles();
  ASSERT_EQ(arts.size(), 1u);
  const std::string& a = arts[0];
  // The head is cut before the blank line, so its last header has no line break after it. The
  // patterns below that end in a line break therefore need another header to follow.
  const std::string head = a.substr(0, a.find("\r\n\r\n"));
  const std::string body = a.substr(a.find("\r\n\r\n") + 4);
  // The form used bare line feeds and had none at the end. The stored body has CR LF throughout
  // and a closing one added, and the line starting with a dot is kept as typed, not doubled.
  EXPECT_EQ(body, "Hallo\r\n.dot line\r\n\r\nEnde – tschüs\r\n");
  // every line ends in CR LF
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] == '\n') {
      ASSERT_TRUE(i > 0 && a[i - 1] == '\r') << "bare LF at " << i;
    }
  EXPECT_NE(head.find("Newsgroups: de.test,test.one\r\n"), std::string::npos);
  // The blank between the two names is inside the encoded word, because a reader drops blanks that
  // stand between two encoded words. The address stays readable.
  EXPECT_NE(head.find("From: =?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <joerg@example.org>\r\n"), std::string::npos) << head;
  // Only the words with non-ASCII letters are encoded; "aus" stands between them as plain text, so
  // the blanks around it survive.
  EXPECT_NE(head.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?= aus =?UTF-8?B?S8O2bG4=?=\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Organization: Example Org\r\n"), std::string::npos);
  EXPECT_NE(head.find("User-Agent: Pellomar 1.0\r\n"), std::string::npos);
  EXPECT_NE(head.find("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8; format=flowed; DelSp=no\r\nContent-Transfer-Encoding: 8bit"),
            std::string::npos);
  EXPECT_TRUE(std::regex_search(head, std::regex("\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d \\+0000\r")));
  std::smatch id;
  ASSERT_TRUE(std::regex_search(head, id, std::regex("\r\nMessage-ID: (<[^<>@ ]+@[^<>@ ]+>)\r")));
  EXPECT_LE(id[1].length(), 250);
  EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "posted");
  EXPECT_EQ(r->get_header_value("Corvalen-Message-ID"), id[1].str());
  // The match includes the angle brackets. Taking length minus 2 characters from position 1 strips
  // them, so <a@b> becomes a@b, and the page must show it between escaped brackets.
  EXPECT_NE(r->body.find("&lt;" + id[1].str().substr(1, id[1].length() - 2) + "&gt;"), std::string::npos);
  for (const auto& h : std::vector<std::string>{"From", "Subject"})
    EXPECT_EQ(head.find(h + ": " + (h == "From" ? "Jörg" : "Grüße")), std::string::npos) << "8-bit " << h;

  // A User-Agent with a control byte is refused before anything is built.
  httplib::Headers bad{{"Cookie", "CVREG=" + cookie}, {"User-Agent", "Bad\x7f" "Agent"}};
  // The header holds byte 0x7F. Its literal is split in two because the "A" that follows would
  // otherwise be read as another hex digit of the escape.
  auto refused = FClient->Post("/post.xp", bad, PostBody({{"ORG", ""}}), "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(Articles().size(), 1u);
  // A second post gets its own Message-ID.
  httplib::Headers hd{{"Cookie", "CVREG=" + cookie}};
  // This post sets an empty organization, which must leave the header out entirely, and its text
  // is expected to be marked 7bit where the first article needed 8bit.
  auto r2 = FClient->Post("/post.xp", hd, PostBody({{"ORG", ""}}), "application/x-www-form-urlencoded");
  ASSERT_TRUE(r2);
  ASSERT_EQ(r2->status, 200);
  for (const auto& other : Articles()) {
    // Articles come in no fixed order, so the first one is recognised by its content and skipped.
    if (other == a) continue;
    EXPECT_EQ(other.find(id[1].str()), std::string::npos);
    EXPECT_EQ(other.find("Organization:"), std::string::npos);
    EXPECT_NE(other.find("Content-Transfer-Encoding: 7bit"), std::string::npos);
  }
}

TEST_F(GatewayHttp, LongSubjectsAreFoldedAndEncodedWordsStayShort) {
  const std::string cookie = Register();
  std::string subject;
  // Forty words with an umlaut need far more than one encoded word. The run of 100 letters after
  // them has no blank where it could be broken.
  for (int i = 0; i < 40; ++i) subject += "wörd" + std::to_string(i) + " ";
  subject += std::string(100, 'z');
  ASSERT_EQ(Post(PostBody({{"SUB", subject}}), cookie)->status, 200);
  const std::string a = Articles().at(0);
  // The + 2 keeps the line break of the last header, so every line in the head ends in one and the
  // search in the loop below always finds it.
  const std::string head = a.substr(0, a.find("\r\n\r\n") + 2);
  std::size_t pos = 0;
  while (pos < head.size()) {
    const auto e = head.find("\r\n", pos);
    const std::string line = head.substr(pos, e - pos);
    EXPECT_LE(line.size(), 998u);
    // RFC 2047 allows an encoded word at most 75 characters, delimiters included. The limit of 998
    // above is for the whole line.
    static const std::regex word("=\\?UTF-8\\?B\\?[^?]*\\?=");
    for (std::sregex_iterator it(line.begin(), line.end(), word), end; it != end; ++it)
      EXPECT_LE(it->length(), 75);
    pos = e + 2;
  }
  EXPECT_NE(head.find("\r\n "), std::string::npos) << "folded";
}

// The Subject as a reader shows it: unfolded, encoded words decoded and the
// blanks between two of them dropped (RFC 2047 6.2).
std::string ShownSubject(const std::string& article) {
  // 11 is the length of the search text: two for the line break and nine for "Subject: ". The
  // article must have a Subject that is not its first header.
  const auto at = article.find("\r\nSubject: ") + 11;
  std::string value;
  for (std::size_t i = at; i < article.size(); ++i) {
    if (article.compare(i, 2, "\r\n") == 0) {
      // A line break not followed by a blank or tab ends the header; the next line is another
      // header or the end of the head.
      if (i + 2 >= article.size() || (article[i + 2] != ' ' && article[i + 2] != '\t')) break;
      // This steps onto the LF and the loop's own increment steps past it, so the next round reads
      // the blank.
      ++i;  // a fold: the line break goes, the blank after it stays
      continue;
    }
    value += article[i];
  }
  static const std::string b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static const std::regex word("=\\?UTF-8\\?B\\?([^?]*)\\?=");
  std::string shown;
  std::size_t last = 0;
  bool afterWord = false;
  for (std::sregex_iterator it(value.begin(), value.end(), word), end; it != end; ++it) {
    const std::string between = value.substr(last, static_cast<std::size_t>(it->position()) - last);
    // Text before the first encoded word is kept even if it is only blanks. Between two encoded
    // words it is dropped only when nothing but blanks and tabs stands there.
    if (!(afterWord && between.find_first_not_of(" \t") == std::string::npos)) shown += between;
    // Each character adds 6 bits and a byte is taken as soon as 8 are there. For "SGk=": S is 18
    // and G is 6, so acc is 1158 with 12 bits, and 1158 >> 4 is 72, "H". Then k is 36, acc is
    // 74148 with 10 bits, and 74148 >> 2 has the low byte 105, "i". Older bits stay in acc but the
    // mask removes them.
    unsigned bits = 0, acc = 0;
    for (const char c : (*it)[1].str()) {
      if (c == '=') break;
      acc = (acc << 6) | static_cast<unsigned>(b64.find(c));
      // bits is lowered within the shift itself, so it ends as the number of bits left over for
      // the next character. A multibyte letter comes out byte by byte.
      if ((bits += 6) >= 8) shown += static_cast<char>((acc >> (bits -= 8)) & 0xFF);
    }
    last = static_cast<std::size_t>(it->position() + it->length());
    afterWord = true;
  }
  return shown + value.substr(last);
}

TEST_F(GatewayHttp, FoldingKeepsEveryBlankAndNoLineOfBlanksOnly) {
  const std::string cookie = Register();
  // Each subject has runs of several blanks or tabs where a fold may fall. With the nine octets of
  // "Subject: " the 69 letters of the first fill 78 columns, so the blanks start right after them.
  // The others put such runs between words that need encoding, where a reader would drop them if
  // they were left outside.
  const std::string subjects[] = {
      std::string(69, 'A') + " \t " + std::string(77, 'B'),  // a fold there left " \t" on a line
      "J\xC3\xB6rg  M\xC3\xBCller  \xC3\xA0  la  plage",
      "Gr\xC3\xBC\xC3\x9F" "e  " + std::string(60, 'x') + "   \xC3\xA4\xC3\xB6 \t \xC3\xBC",
  };
  for (const std::string& subject : subjects) {
    SCOPED_TRACE(subject);
    // Earlier articles are removed so that at(0) below is the one this round sent.
    for (const auto& e : fs::directory_iterator(FDir.Path() + "/spool"))
      if (e.path().extension() == ".msg") fs::remove(e.path());
    ASSERT_EQ(Post(PostBody({{"SUB", subject}}), cookie)->status, 200);
    const std::string a = Articles().at(0);
    const std::string head = a.substr(0, a.find("\r\n\r\n") + 2);
    for (std::size_t pos = 0; pos < head.size();) {
      const auto e = head.find("\r\n", pos);
      const std::string line = head.substr(pos, e - pos);
      // An empty line fails here as well, since it too has no character other than a blank.
      EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos) << "a line of blanks only";
      pos = e + 2;
    }
    // The full round trip: folding and encoding must give back the subject exactly, down to each
    // blank and tab.
    EXPECT_EQ(ShownSubject(a), subject);
  }
}

TEST_F(GatewayHttp, SpoolPagesListAndShowArticlesEscaped) {
  const std::string cookie = Register();
  // The first article goes to two groups and the second only to the default one, so the index must
  // list the first twice.
  ASSERT_EQ(Post(PostBody({{"SUB", "First <b>"}, {"NG", "test.one,test.two"}}), cookie)->status, 200);
  ASSERT_EQ(Post(PostBody({{"SUB", "Second & last"}, {"BD", "<i>body</i>"}}), cookie)->status, 200);
  auto index = FClient->Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  const std::string& p = index->body;
  const auto one = p.find("<h2>test.one</h2>"), two = p.find("<h2>test.two</h2>");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  // Both searches start at the heading of test.one. That first comes before the heading of
  // test.two, checked below, shows that the hit lies in the right section.
  const auto first = p.find("First &lt;b&gt;", one), second = p.find("Second &amp; last", one);
  EXPECT_LT(second, first) << "newest first";
  EXPECT_LT(first, two);
  EXPECT_NE(p.find("First &lt;b&gt;", two), std::string::npos) << "listed under both groups";

  std::smatch link;
  // Requiring "Second" directly after the tag picks that article's link and not the first link on
  // the page.
  ASSERT_TRUE(std::regex_search(p, link, std::regex("href=\"(/article/[^\"]+)\">Second")));
  auto art = FClient->Get(link[1].str());
  ASSERT_TRUE(art);
  EXPECT_EQ(art->status, 200);
  EXPECT_NE(art->body.find("&lt;i&gt;body&lt;/i&gt;"), std::string::npos);
  EXPECT_EQ(art->body.find("<i>"), std::string::npos);
}

TEST_F(GatewayHttp, NoUrlReachesOutsideTheSpool) {
  // One file lies beside the spool and one in its tmp folder, each with a word that must not turn
  // up in an answer. The second has the name of a finished article, so only its place tells it
  // apart.
  std::ofstream(FDir.Path() + "/secret.msg") << "secret";
  std::ofstream(FDir.Path() + "/spool/tmp/20250101000000-000000-0123456789abcdef.msg") << "partial";
  // The paths try to climb out with plain and encoded dots and slashes, to name spool entries that
  // are not articles, to reach the unfinished file both through tmp and by its bare name, and to
  // pass an empty name or a NUL. The answer must be the ordinary 404 page, and it must not repeat
  // the path, since some paths contain "secret".
  for (const char* path : {"/article/../secret.msg", "/article/..%2Fsecret.msg", "/article/%2e%2e%2fsecret.msg",
                           "/article/../spool/registrations", "/article/registrations", "/article/tmp",
                           "/article/tmp%2F20250101000000-000000-0123456789abcdef.msg",
                           "/article/20250101000000-000000-0123456789abcdef.msg", "/article/", "/article/%00",
                           "/article//etc/passwd", "/nothing-here"}) {
    auto r = FClient->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body.find("secret"), std::string::npos) << path;
    EXPECT_EQ(r->body.find("partial"), std::string::npos) << path;
    EXPECT_NE(r->body.find("</html>"), std::string::npos) << path;
  }
}
}  // namespace

namespace {
std::size_t Links(const std::string& page) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so repeated links are all counted, including
  // one article listed under several groups.
  for (auto at = page.find("href=\"/article/"); at != std::string::npos; at = page.find("href=\"/article/", at + 1)) ++n;
  return n;
}
}  // namespace

TEST_F(GatewayHttp, TheIndexShowsTheNewestFiftyAsStoredAndAfterARestart) {
  Restart(false);
  // 53 posts into an index of 50 leave out numbers 1 to 3, so 4 is the oldest still shown.
  for (int i = 1; i <= 53; ++i) {
    auto r = Post(PostBody({{"SUB", "Number " + std::to_string(i)}}), "");
    ASSERT_TRUE(r && r->status == 200) << i;
  }
  // The first round sees the index as it grew with the posts, the second sees what a new gateway
  // makes of the spool.
  for (int round = 0; round < 2; ++round) {
    auto r = FClient->Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(Links(r->body), 50u) << "round " << round;
    EXPECT_NE(r->body.find(">Number 53<"), std::string::npos);
    EXPECT_NE(r->body.find(">Number 4<"), std::string::npos);
    // The angle brackets delimit the number: a search for "Number 3" alone would also hit "Number
    // 30".
    EXPECT_EQ(r->body.find(">Number 3<"), std::string::npos) << "the oldest are off the index";
    Restart(false);
  }
}

TEST_F(GatewayHttp, AFailedStoreSaysWhatFailedButNotWhere) {
  Restart(false);
  // A file where the spool's folder for articles in the making should be.
  fs::remove_all(FDir.Path() + "/spool/tmp");
  std::ofstream(FDir.Path() + "/spool/tmp") << "in the way";
  auto r = Post(PostBody(), "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_NE(r->body.find("The spool could not store the article (Not a directory)"), std::string::npos) << r->body;
  EXPECT_EQ(r->body.find(FDir.Path()), std::string::npos) << r->body;
  // The health check must notice the same fault, and it too may not reveal the spool's path.
  auto health = FClient->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_EQ(health->body.find(FDir.Path()), std::string::npos) << health->body;
}
