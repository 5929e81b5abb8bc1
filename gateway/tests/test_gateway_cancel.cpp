// Taking a post back: every article carries a Cancel-Lock for its poster's
// registration; a cancel or a replacement is taken only from that
// registration, and a private INN with its own Cancel-Lock check carries it
// out. The spool does the same with tombstones.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "gateway/CancelLock.h"
#include "gateway/Gateway.h"
#include "gateway/Registrations.h"
#include "gateway/tests/InnSuite.h"
#include "gateway/tests/PostgresServer.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/FileStrings.h"

namespace fs = std::filesystem;

namespace {
// Posts, cancels and replaces articles through a gateway over HTTP, then looks at the result where
// it counts: in INN over NNTP, or in the spool's .msg files. A test calls Start, signs up to get a
// cookie, and posts with PostAs, whose Message-ID then feeds CancelAs, the SU field and
// InnAnswers. Calling Start again in the same test replaces the gateway but keeps the folder,
// which stands for a restart. Header picks one field out of an article for the checks.
std::string Header(const std::string& article, const std::string& name) {
  std::smatch m;
  // The field must start the text or follow a CR LF, so asking for "Subject" does not match inside
  // a longer name. The name goes into the pattern unescaped, and a folded field yields only its
  // first line.
  if (!std::regex_search(article, m, std::regex("(^|\r\n)" + name + ": ([^\r\n]*)"))) return {};
  return m[2].str();
}

class CancelAndSupersede : public TInnSuite {
protected:
  // A gateway with registrations, to INN or (nntp false) to its spool.
  void Start(bool nntp, const std::string& database = {}, const std::string& spool = "/spool",
             const std::string& secret = {}) {
    // The old gateway goes before the new one is built, so two never work on the same spool folder
    // at once. Assigning the new one straight over the old would build it first.
    FClient.reset();
    FGateway.reset();
    TGatewayOptions o;
    o.Domain = "news.example.org";
    o.SpoolFolder = FDir.Path() + spool;
    o.Database = database;
    o.CancelLockSecret = secret;
    o.AccessLog = [this](const std::string& l) { FLog += l + "\n"; };
    if (nntp) o.Nntp = LoopbackNntp(Inn->Port());
    FGateway = std::make_unique<TGateway>(o);
    // Port 0 lets the system choose; Start returns the port it got, and the client needs that one.
    FClient = std::make_unique<httplib::Client>("127.0.0.1", FGateway->Start("127.0.0.1", 0));
  }
  std::string SignUp() {
    auto r = FClient->Post("/rg_enter.xp", "name=Ann&email=ann%40example.org", "application/x-www-form-urlencoded");
    EXPECT_TRUE(r && r->status == 200);
    if (!r) return {};
    const std::string c = r->get_header_value("Set-Cookie");
    // Keeps what lies between the first "=" and the first ";". For "n=abc; Path=/" these are at 1
    // and 5, so three characters from position 2 give "abc".
    return c.substr(c.find('=') + 1, c.find(';') - c.find('=') - 1);
  }
  httplib::Result Send(const std::string& path, const std::string& cookie, const std::string& body) {
    httplib::Headers h{{"User-Agent", "Pellomar 1.0"}};
    // An empty cookie sends no Cookie header at all, which is how the tests act as someone without
    // a registration.
    if (!cookie.empty()) h.emplace("Cookie", std::string(RegistrationCookie) + "=" + cookie);
    return FClient->Post(path, h, body, "application/x-www-form-urlencoded");
  }
  // Posts as `cookie`; the new article's Message-ID.
  std::string PostAs(const std::string& cookie, std::map<std::string, std::string> fields = {}) {
    auto r = Send("/post.xp", cookie, PostBody(std::move(fields)));
    // EXPECT and a plain return, because GoogleTest's ASSERT macros work only in functions that
    // return void. After a failure the caller may get an empty Message-ID.
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "posted") << r->body;
    return r->get_header_value("Corvalen-Message-ID");
  }
  httplib::Result CancelAs(const std::string& cookie, const std::string& id) {
    // A Message-ID holds "<", "@" and ">", so it has to be encoded to travel in a form body.
    return Send("/cancel.xp", cookie, "ID=" + Enc(id));
  }

  static std::string ArticleReply(TNntpTalk& nntp, const std::string& id) { return nntp.Command("ARTICLE " + id); }
  // Waits for innd to file or to withdraw: true once ARTICLE answers `code`.
  static bool InnAnswers(const std::string& id, const std::string& code, std::string* article = nullptr) {
    // Up to 50 tries with 100 ms between them, so about five seconds of waiting plus the time of
    // the connections. It returns at the first match: a "220" shows that the article is there now,
    // not that it will stay.
    for (int i = 0; i < 50; ++i) {
      TNntpTalk nntp(Inn->Port());
      // The greeting must be read first, or each later reply would be taken for the answer to the
      // command after it.
      nntp.Line();
      nntp.Command("MODE READER");
      const std::string reply = ArticleReply(nntp, id);
      if (reply.rfind(code, 0) == 0) {
        // Only a 220 reply is followed by the article, so reading a block after another code would
        // wait for lines that do not come.
        if (article && code == "220") *article = nntp.Block();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Posts a hand-made article straight to INN; its answer to the article.
  static std::string PostToInn(const std::string& text) {
    TNntpTalk nntp(Inn->Port());
    nntp.Line();
    nntp.Command("MODE READER");
    if (nntp.Command("POST").rfind("340", 0) != 0) return "no 340";
    // The stuffed text ends in CR LF and Command adds another after the dot, which makes the lone
    // "." line that ends an article. The reply read here is the one to the whole article.
    return nntp.Command(DotStuffed(text) + ".");
  }
  static std::string DotStuffed(const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      // Each line of the text, the last included, must end in CR LF, as CancelText's do; the step
      // to the next line counts on finding it.
      const auto end = text.find("\r\n", pos);
      const std::string line = text.substr(pos, end - pos);
      // A leading dot is doubled, ".x" becoming "..x", so that no text line can pass for the end
      // of the article.
      out += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
      pos = end + 2;
    }
    return out;
  }
  // Builds a complete cancel article in which target, key and own id are the caller's. The own id
  // must be new each time, since a news server refuses a Message-ID it has already seen.
  static std::string CancelText(const std::string& target, const std::string& key, const std::string& ownId) {
    return "From: Mallory <mallory@example.org>\r\nNewsgroups: test.one\r\nSubject: cmsg cancel " + target +
           "\r\nControl: cancel " + target + "\r\nMessage-ID: " + ownId + "\r\nCancel-Key: " + key +
           "\r\n\r\nGone.\r\n";
  }

  // Declared first and so destroyed last, after the gateway that keeps its spool in this folder.
  TTempDir FDir;
  std::unique_ptr<TGateway> FGateway;
  std::unique_ptr<httplib::Client> FClient;
  std::string FLog;
};

TEST_F(CancelAndSupersede, EveryArticleCarriesTheLockOfItsRegistrationFromAPrivateSecret) {
  Start(true);
  const std::string ann = SignUp();
  const std::string id = PostAs(ann);
  std::string article;
  ASSERT_TRUE(InnAnswers(id, "220", &article));
  const std::string lock = Header(article, "Cancel-Lock");
  ASSERT_EQ(lock.rfind("sha256:", 0), 0u) << article;

  const std::string secret = FDir.Path() + "/spool/" + CancelLockSecretName;
  struct stat st{};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  // The mask leaves just the permission bits; 0600 lets the owner read and write and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The lock opens only for the poster's own registration, and the secret
  // stays the same across a restart, so old articles can still be withdrawn.
  Start(true);
  // Reads the secret file after the restart, while the lock comes from an article posted before
  // it. Had the restart written a new secret, the first match below would fail.
  const TCancelLock same(secret);
  EXPECT_TRUE(CancelKeyMatches(same.Key(RegistrationHash(ann), id), lock));
  EXPECT_FALSE(CancelKeyMatches(same.Key(RegistrationHash(SignUp()), id), lock));
  // The Message-ID goes into the key as well, so a key for one article does not open another of
  // the same poster.
  EXPECT_FALSE(CancelKeyMatches(same.Key(RegistrationHash(ann), "<other@news.example.org>"), lock));
  const std::string secretText = LoadFileString(secret);
  ASSERT_GE(secretText.size(), 128u);
  // Looks for the first 32 characters only, which also catches a log line that holds just a part
  // of the secret.
  EXPECT_EQ(FLog.find(secretText.substr(0, 32)), std::string::npos);
}

TEST_F(CancelAndSupersede, ACancelThroughTheGatewayRemovesTheArticleFromInnOnlyForItsPoster) {
  Start(true);
  const std::string ann = SignUp(), bob = SignUp();
  const std::string id = PostAs(ann);
  ASSERT_TRUE(InnAnswers(id, "220"));

  struct TRefused {
    std::string Cookie, Id;
    int Status;
    std::string Outcome;
  };
  // In order: another registration, no registration, an id this gateway never posted, and
  // something that is no Message-ID. Each must be told apart by status and leave the article
  // alone.
  for (const auto& c : std::vector<TRefused>{{bob, id, 403, "refused"},
                                             {"", id, 403, "not-registered"},
                                             {ann, "<never@news.example.org>", 404, "refused"},
                                             {ann, "no brackets", 400, "refused"}}) {
    auto r = CancelAs(c.Cookie, c.Id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.Status) << c.Id << r->body;
    EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), c.Outcome) << c.Id;
    EXPECT_FALSE(r->has_header("Corvalen-Message-ID"));
  }
  EXPECT_TRUE(InnAnswers(id, "220")) << "a refused cancel withdrew the article";

  auto r = CancelAs(ann, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "posted");
  const std::string control = r->get_header_value("Corvalen-Message-ID");
  EXPECT_FALSE(control.empty());
  // The cancel is an article of its own with its own Message-ID, which is fetched below to check
  // its Control field.
  EXPECT_NE(control, id);
  EXPECT_TRUE(InnAnswers(id, "430"));
  std::string cancel;
  ASSERT_TRUE(InnAnswers(control, "220", &cancel));
  EXPECT_EQ(Header(cancel, "Control"), "cancel " + id);

  // The same request again gets 410, not the 404 of an unknown id: the gateway remembers that the
  // article was there.
  r = CancelAs(ann, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 410) << r->body;
  EXPECT_NE(r->body.find("cancelled or replaced already"), std::string::npos);
}

// The check that keeps the gateway's keys meaningful: INN itself carries out
// a cancel with the right key and ignores one with a wrong key.
TEST_F(CancelAndSupersede, InnRefusesAHandMadeCancelWithAWrongKey) {
  Start(true);
  const std::string ann = SignUp();
  const std::string id = PostAs(ann);
  ASSERT_TRUE(InnAnswers(id, "220"));

  const TCancelLock gateway(FDir.Path() + "/spool/" + CancelLockSecretName);
  TTempDir other;
  const TCancelLock stranger(other.Path() + "/secret");
  int forged = 0;
  // One key has the right registration but another secret, the other the right secret but another
  // registration. INN answers 240 to both, as taking in a cancel article is separate from carrying
  // it out.
  for (const std::string& key : {stranger.Key(RegistrationHash(ann), id), gateway.Key("someone-else", id)})
    EXPECT_EQ(PostToInn(CancelText(id, key, "<forged" + std::to_string(++forged) + "@example.org>")).substr(0, 3), "240");
  // Gives INN time to act on the forged cancels. InnAnswers returns at the first 220, so without
  // the pause it could pass before a wrong withdrawal took place.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(InnAnswers(id, "220")) << "INN carried out a cancel with a wrong key";

  // The counterpart that gives the check above its meaning: an INN that ignored all cancels would
  // pass that one too.
  EXPECT_EQ(PostToInn(CancelText(id, gateway.Key(RegistrationHash(ann), id), "<right@example.org>")).substr(0, 3),
            "240");
  EXPECT_TRUE(InnAnswers(id, "430")) << "INN's check refuses even the right key";
}

TEST_F(CancelAndSupersede, AReplacementIsTakenOnlyFromThePosterAndReplacesTheOriginal) {
  Start(true);
  const std::string ann = SignUp(), bob = SignUp();
  const std::string id = PostAs(ann, {{"SUB", "Frist post"}});
  ASSERT_TRUE(InnAnswers(id, "220"));

  // The SU field names the article to replace; Bob's registration did not post it.
  auto r = Send("/post.xp", bob, PostBody({{"SUB", "Bob's"}, {"SU", id}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403) << r->body;
  EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "refused");

  const std::string replacement = PostAs(ann, {{"SUB", "First post"}, {"SU", id}});
  std::string article;
  ASSERT_TRUE(InnAnswers(replacement, "220", &article));
  EXPECT_EQ(Header(article, "Supersedes"), id);
  EXPECT_EQ(Header(article, "Subject"), "First post");
  EXPECT_FALSE(Header(article, "Cancel-Lock").empty());
  EXPECT_TRUE(InnAnswers(id, "430"));
  // The original is gone; a second replacement of it is refused.
  r = Send("/post.xp", ann, PostBody({{"SUB", "Again"}, {"SU", id}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 410) << r->body;
}

TEST_F(CancelAndSupersede, TheSpoolKeepsATombstoneAndTheOwnersAcrossARestart) {
  Start(false);
  const std::string ann = SignUp(), bob = SignUp();
  const std::string id = PostAs(ann);
  const std::string replaced = PostAs(ann, {{"SUB", "Old"}});
  const auto files = [&](const std::string& sub) {
    std::vector<std::string> names;
    // The contents of the .msg files, not their names. The iterator does not go into subfolders,
    // so files("") leaves out what lies in "/cancelled".
    for (const auto& e : fs::directory_iterator(FDir.Path() + "/spool" + sub))
      if (e.path().extension() == ".msg") names.push_back(LoadFileString(e.path().string()));
    return names;
  };
  ASSERT_EQ(files("").size(), 2u);
  // From here the gateway can know who posted the two articles only from what the earlier one
  // stored.
  Start(false);
  auto r = CancelAs(bob, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  r = CancelAs(ann, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  const std::string replacement = PostAs(ann, {{"SUB", "New"}, {"SU", replaced}});

  const auto stored = files("");
  // Two posted, one cancelled and one replaced: only the replacement is left here, and both
  // originals are found among the tombstones.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(Header(stored[0], "Message-ID"), replacement);
  EXPECT_EQ(Header(stored[0], "Supersedes"), replaced);
  const auto tombs = files("/cancelled");
  ASSERT_EQ(tombs.size(), 2u);
  for (const auto& t : tombs) {
    const std::string gone = Header(t, "Message-ID");
    EXPECT_TRUE(gone == id || gone == replaced) << t;
    // The tombstone also says how the article went, by the cancel's Control or by the
    // replacement's Supersedes.
    EXPECT_NE(t.find(gone == id ? "Control: cancel " + id : "Supersedes: " + replaced), std::string::npos) << t;
  }
  // After another restart the 410 has to come from the stored tombstone, not from memory.
  Start(false);
  r = CancelAs(ann, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 410) << r->body;
}
// Gateways that share a PostgreSQL store and the secret: what one posted,
// another cancels for the same registration, and refuses for another.
TEST_F(CancelAndSupersede, GatewaysSharingAStoreKnowEachOthersArticles) {
  static TPostgresServer postgres;
  if (const std::string why = postgres.Start(); !why.empty()) GTEST_SKIP() << why;
  const std::string db = "cancel" + std::to_string(::getpid());
  ASSERT_EQ(postgres.CreateDatabase(db), "");
  const std::string secret = FDir.Path() + "/shared.secret";
  // Both gateways get the same database and secret but different spool folders, so the second
  // cannot learn of the article from the first one's files. They run one after the other, as Start
  // ends the earlier one.
  Start(true, postgres.Url(db), "/one", secret);
  const std::string ann = SignUp(), bob = SignUp();
  const std::string id = PostAs(ann);
  ASSERT_TRUE(InnAnswers(id, "220"));

  Start(true, postgres.Url(db), "/two", secret);
  auto r = CancelAs(bob, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403) << r->body;
  r = CancelAs(ann, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_TRUE(InnAnswers(id, "430"));
}

}  // namespace
