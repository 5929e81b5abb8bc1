// Posting to a scripted news server, for what a real one cannot be made to do:
// fall silent or close once it has the article, drip its replies, answer with
// something that is not NNTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <regex>

#include "gateway/Gateway.h"
#include "gateway/Nntp.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/ScriptedNntp.h"
#include "gateway/tests/TestSupport.h"

namespace {
TNntpTarget Target(int port, int replyMs = 30000, int totalMs = 90000) {
  TNntpTarget t = LoopbackNntp(port);
  t.ReplyTimeoutMs = replyMs;
  t.TotalTimeoutMs = totalMs;
  return t;
}

// A gateway without registration posting to the scripted server at `port`,
// half a second for each reply, and a client of it.
struct TPeerGateway {
  explicit TPeerGateway(int port) : Gateway(Options(port)), Client("127.0.0.1", Gateway.Start("127.0.0.1", 0)) {}
  TGatewayOptions Options(int port) const {
    TGatewayOptions o;
    o.SpoolFolder = Dir.Path() + "/spool";
    o.Registration = false;
    o.Nntp = Target(port, 500);
    return o;
  }
  TTempDir Dir;
  TGateway Gateway;
  httplib::Client Client;
};

TArticle SampleArticle() {
  TArticleFields f{"ann@example.org", "test.one", "Dots", "", "first\n.leading dot\n..two\n.", "Pellomar 1.0", "", ""};
  return BuildArticle(f, 1700000000, "<dots.1@example.org>");
}

TEST(NntpPeer, PostsDotStuffedAfterModeReaderAndLogsInWhenAllowed) {
  TScriptedNntp server({.User = "reader", .Pass = "s3cret"});
  TNntpTarget t = Target(server.Port());
  t.User = "reader";
  t.Pass = "s3cret";
  t.AllowPlainAuth = true;
  const TPostOutcome o = TNntpBackend(t).Deliver(SampleArticle());
  server.Finish();
  EXPECT_TRUE(o.Ok) << o.Detail;
  EXPECT_NE(o.Detail.find("240 article received"), std::string::npos);
  const std::vector<std::string> want = {"MODE READER", "AUTHINFO USER reader", "AUTHINFO PASS s3cret", "POST", "QUIT"};
  EXPECT_EQ(server.Commands(), want);
  // The server sees the lines doubled; undoubling gives the article back.
  EXPECT_NE(server.Article().find("\r\n..leading dot\r\n...two\r\n..\r\n"), std::string::npos) << server.Article();
  EXPECT_EQ(o.Detail.find("s3cret"), std::string::npos);
}

TEST(NntpPeer, TheLoginNeverGoesOverAPlainConnectionUnlessAllowed) {
  TScriptedNntp server({.User = "reader", .Pass = "s3cret"});
  TNntpTarget t = Target(server.Port());
  t.User = "reader";
  t.Pass = "s3cret";
  const TPostOutcome o = TNntpBackend(t).Deliver(SampleArticle());
  server.Finish();
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.HttpStatus, 503);
  EXPECT_NE(o.Detail.find("--allow-plain-auth"), std::string::npos) << o.Detail;
  for (const auto& c : server.Commands()) EXPECT_EQ(c.find("AUTHINFO"), std::string::npos) << c;
  EXPECT_TRUE(server.Article().empty());
}

TEST(NntpPeer, EachFailureHasItsOwnStatus) {
  struct Case {
    const char* what;
    TScriptedNntp::TScript script;
    int status;
    const char* shown;
  } cases[] = {
      {"posting not permitted", {.PostReply = "440 posting not allowed"}, 503, "440 posting not allowed"},
      {"unwanted group", {.FinalReply = "441 437 Unwanted newsgroup"}, 400, "441 437 Unwanted newsgroup"},
      {"too large", {.FinalReply = "441 437 Article too large"}, 413, "too large"},
      {"greeting refuses", {.Greeting = "502 go away"}, 503, "502 go away"},
      {"not NNTP at all", {.Greeting = "HTTP/1.1 400 Bad Request"}, 502, "HTTP/1.1 400"},
      {"a reply that is not one", {.PostReply = "34O send it"}, 502, "34O"},
      {"a duplicate header, not article", {.FinalReply = "441 Duplicate \"Subject\" header"}, 400, "Duplicate"},
  };
  for (auto& c : cases) {
    TScriptedNntp server(c.script);
    const TPostOutcome o = TNntpBackend(Target(server.Port())).Deliver(SampleArticle());
    EXPECT_FALSE(o.Ok) << c.what;
    EXPECT_FALSE(o.Unknown) << c.what;
    EXPECT_EQ(o.HttpStatus, c.status) << c.what;
    EXPECT_NE(o.Detail.find(c.shown), std::string::npos) << c.what << ": " << o.Detail;
  }
}

TEST(NntpPeer, ASilentServerIs504AndAnAbsentOne503) {
  TScriptedNntp silent({.Silent = true});
  TPostOutcome o = TNntpBackend(Target(silent.Port(), 300)).Deliver(SampleArticle());
  EXPECT_EQ(o.HttpStatus, 504);
  EXPECT_FALSE(o.Unknown);
  EXPECT_NE(o.Detail.find("did not answer in time"), std::string::npos) << o.Detail;

  o = TNntpBackend(Target(TInnServer::FreePort())).Deliver(SampleArticle());
  EXPECT_EQ(o.HttpStatus, 503);
  EXPECT_NE(o.Detail.find("Cannot connect"), std::string::npos) << o.Detail;
}

// Every byte comes well inside the limit, but the line does not: the limit is
// for the whole reply line, and for the whole conversation.
TEST(NntpPeer, TimeLimitsHoldForWholeRepliesAndTheWholeConversation) {
  struct Case {
    const char* what;
    TScriptedNntp::TScript script;
    int replyMs, totalMs;
    bool unknown;
  } cases[] = {
      {"greeting dripped", {.DripMs = 40}, 400, 90000, false},
      {"each reply just in time", {.DelayMs = 250}, 400, 900, true},
  };
  for (auto& c : cases) {
    TScriptedNntp server(c.script);
    const TPostOutcome o = TNntpBackend(Target(server.Port(), c.replyMs, c.totalMs)).Deliver(SampleArticle());
    EXPECT_FALSE(o.Ok) << c.what;
    EXPECT_EQ(o.HttpStatus, 504) << c.what << ": " << o.Detail;
    EXPECT_EQ(o.Unknown, c.unknown) << c.what << ": " << o.Detail;
  }
}

// The server has the whole article and then goes quiet or away: it may have
// taken it, so the page says so and names the Message-ID to look for.
TEST(NntpPeer, NoReplyAfterTheWholeArticleIsOutcomeUnknownWithTheMessageId) {
  for (const auto after : {TScriptedNntp::TScript::Close, TScriptedNntp::TScript::Mute}) {
    TScriptedNntp server({.AfterArticle = after});
    TPeerGateway g(server.Port());
    auto r = g.Client.Post("/post.xp", PostBody(), "application/x-www-form-urlencoded");
    server.Finish();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 504) << r->body;
    std::smatch id;
    ASSERT_TRUE(std::regex_search(server.Article(), id, std::regex("\r\nMessage-ID: <([^>]+)>\r\n")));
    EXPECT_NE(r->body.find("may have been posted"), std::string::npos) << r->body;
    EXPECT_NE(r->body.find("&lt;" + id[1].str() + "&gt;"), std::string::npos) << r->body;
    EXPECT_EQ(r->body.find("was not posted"), std::string::npos) << r->body;
    EXPECT_EQ(r->get_header_value("Corvalen-Outcome"), "unknown");
    EXPECT_EQ(r->get_header_value("Corvalen-Message-ID"), "<" + id[1].str() + ">");
  }
}
// A form the gateway cannot make an article of, or a preview, never reaches
// the news server: a connection there may start a reader process. The server
// takes one connection, so any earlier one would leave the good post unserved.
TEST(NntpPeer, OnlyAnArticleThatCanBeBuiltOpensTheNewsServer) {
  TScriptedNntp server({});
  TPeerGateway g(server.Port());
  const std::pair<std::string, int> opensNothing[] = {
      {PostBody({{"FR", "no address here"}}), 400},
      {PostBody({{"NG", "not a group!"}}), 400},
      {PostBody({{"SUB", "-"}}), 400},
      {PostBody({}, true), 200},
  };
  for (const auto& [body, status] : opensNothing) {
    auto r = g.Client.Post("/post.xp", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status) << body << "\n" << r->body;
  }
  auto r = g.Client.Post("/post.xp", PostBody(), "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  server.Finish();
  EXPECT_EQ(server.Accepted(), 1);
  const std::vector<std::string> once = {"MODE READER", "POST", "QUIT"};
  EXPECT_EQ(server.Commands(), once);
}

// The record that lets a poster withdraw an article is made once the server
// has it whole, and goes again when the server refuses it.
TEST(NntpPeer, AnArticleTheServerMayHaveIsRecordedForItsPosterARefusedOneIsNot) {
  struct TCase {
    std::string FinalReply;
    decltype(TScriptedNntp::TScript::AfterArticle) After;
    int PostStatus;
    bool Recorded;
  };
  const TCase cases[] = {
      {"441 posting failed", TScriptedNntp::TScript::Answer, 400, false},
      {"", TScriptedNntp::TScript::Mute, 504, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FinalReply.empty() ? "no reply" : c.FinalReply);
    TScriptedNntp server({.FinalReply = c.FinalReply, .AfterArticle = c.After});
    TPeerGateway g(server.Port());
    auto r = g.Client.Post("/post.xp", PostBody(), "application/x-www-form-urlencoded");
    server.Finish();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.PostStatus) << r->body;
    std::smatch id;
    ASSERT_TRUE(std::regex_search(server.Article(), id, std::regex("\r\nMessage-ID: (<[^>]+>)\r\n")));
    // The server is gone, so a known article's cancel fails later, at the hand-off.
    auto cancel = g.Client.Post("/cancel.xp", "ID=" + Enc(id[1].str()), "application/x-www-form-urlencoded");
    ASSERT_TRUE(cancel);
    const bool unknown = cancel->body.find("No article with the Message-ID") != std::string::npos;
    EXPECT_EQ(unknown, !c.Recorded) << cancel->status << cancel->body;
    EXPECT_EQ(cancel->status == 404, !c.Recorded) << cancel->body;
  }
}
}  // namespace
