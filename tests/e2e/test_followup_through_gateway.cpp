// Followups made by the composer window from an article on a real news
// server: fetched through the gateway's /article.xp, sent back through it,
// and threaded by the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "gateway/tests/InnSuite.h"
#include "gateway/tests/TestSupport.h"
#include "support/LinkLabel.h"
#include "tests/kit/GatewayProcess.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"
#include "transport/CookieJar.h"

using namespace peers;

namespace {

class FollowupRun : public TInnSuite {
protected:
  void SetUp() override {
    TInnSuite::SetUp();
    if (IsSkipped()) return;
    Gateway.emplace(GATEWAY_EXECUTABLE,
                    std::vector<std::string>{"--listen", "127.0.0.1:0", "--spool", Spool.Path() + "/spool", "--no-registration",
                                             "--nntp", "127.0.0.1:" + std::to_string(Inn->Port())});
    ASSERT_GT(Gateway->Port(), 0) << "the gateway did not start";
    Inet.emplace("127.0.0.1:" + std::to_string(Gateway->Port()));
    // Registered already: the window asks nothing before the followup.
    TCookie cookie;
    cookie.Domain = "127.0.0.1";
    cookie.Name = "CVREG";
    cookie.Value = "abc";
    ASSERT_TRUE(StoreCookie(cookie));
  }

  // Posts an article as another newsreader would, straight to the server.
  static std::string PostParent(const std::string& headers, const std::string& body) {
    TNntpTalk nntp(Inn->Port());
    nntp.Line();
    nntp.Command("MODE READER");
    static int n = 0;
    const std::string id = "<parent." + std::to_string(++n) + "." + std::to_string(::getpid()) + "@example.org>";
    if (nntp.Command("POST").rfind("340", 0) != 0) return {};
    const std::string reply = nntp.Command("From: Ann Example <ann@example.org>\r\nMessage-ID: " + id + "\r\n" + headers +
                                           "\r\n\r\n" + body + "\r\n.");
    EXPECT_EQ(reply.rfind("240", 0), 0u) << reply;
    return id;
  }
  static std::string Overview(const std::string& group) {
    TNntpTalk nntp(Inn->Port());
    nntp.Line();
    nntp.Command("MODE READER");
    nntp.Command("GROUP " + group);
    return nntp.Command("OVER 1-").rfind("224", 0) == 0 ? nntp.Block() : std::string();
  }
  // Shows the window, which opens its target once it is on screen.
  void Show(TComposerWindow& form, const TNewsTarget& target) {
    form.NewsTarget = target;
    form.show();
    // The window's own message, then the fetch, which runs its own event loop.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  TTempDir Spool;
  std::optional<TGatewayProcess> Gateway;
  std::optional<TInetScope> Inet;
  TScriptedDialogs dialogs;
};

TEST_F(FollowupRun, AFollowupCarriesGroupsSubjectAndReferencesAndTheServerThreadsIt) {
  const std::string parent = PostParent(
      "Newsgroups: test.one,test.two\r\nFollowup-To: test.two\r\nSubject: Re: Threads\r\n"
      "References: <root.1@example.org>\r\nContent-Type: text/plain; charset=UTF-8; format=flowed",
      "A paragraph that a flowed writer broke over two lines, so that it \r\nreads as one again.\r\n"
      "\r\n-- \r\nAnn");
  ASSERT_FALSE(parent.empty());
  TComposerWindow form;
  Show(form, ArticleTarget(parent));
  EXPECT_EQ(Controls(form).GroupEdit->Text(), "test.two");
  EXPECT_EQ(Controls(form).SubjEdit->Text(), "Re: Threads");
  EXPECT_EQ(Controls(form).OtherMemo->Text(), "References: <root.1@example.org> " + parent);
  EXPECT_EQ(Controls(form).BodyMemo->Text(),
            "Ann Example wrote:\r\n"
            "> A paragraph that a flowed writer broke over two lines, so that it\r\n"
            "> reads as one again.\r\n\r\n");
  EXPECT_EQ(form.focusWidget(), Controls(form).BodyMemo);
  EXPECT_TRUE(Controls(form).BodyMemo->textCursor().atEnd()) << "the caret below the quote";

  QTest::keyClicks(Controls(form).BodyMemo, "An answer.");
  Controls(form).FromCombo->SetText("Bob Example <bob@example.org>");
  dialogs.Questions.clear();
  dialogs.Push(TModalResult::Ok);  // the answer page
  Controls(form).SendBtn->click();
  ASSERT_FALSE(dialogs.Questions.empty());
  EXPECT_NE(dialogs.Questions.back().PageContent.find("Your article was posted to test.two."), std::string::npos)
      << dialogs.Questions.back().Text;

  // The server threads it under the parent: its overview has the References.
  std::string over;
  for (int i = 0; i < 50 && over.find("Re: Threads\tBob") == std::string::npos; ++i) {
    over = Overview("test.two");
    QTest::qWait(100);
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(over, m, std::regex("\\tRe: Threads\\tBob Example <bob@example.org>\\t[^\\t]*\\t(<[^\\t]+>)\\t([^\\t]*)\\t")))
      << over;
  EXPECT_NE(m[1].str(), parent);
  EXPECT_EQ(m[2].str(), "<root.1@example.org> " + parent);
  EXPECT_EQ(Overview("test.one").find("Bob Example"), std::string::npos) << "Followup-To names test.two alone";
}

TEST_F(FollowupRun, AnAnswerByMailOpensTheMailProgramWhenThePosterAsksForIt) {
  const std::string parent =
      PostParent("Newsgroups: test.one\r\nFollowup-To: poster\r\nSubject: Mail me", "Write to me, not here.");
  ASSERT_FALSE(parent.empty());
  for (const bool byMail : {true, false}) {
    std::vector<std::string> opened;
    SetShellOpener([&opened](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    dialogs.Questions.clear();
    dialogs.Push(byMail ? TModalResult::Yes : TModalResult::No);
    TComposerWindow form;
    Show(form, ArticleTarget(parent));
    SetShellOpener(nullptr);
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Questions[0].Text, TFollowupFlow::kAnswerByMail);
    EXPECT_EQ(dialogs.Questions[0].Buttons, TMsgButtons::YesNo);
    if (byMail) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].rfind("mailto:ann%40example.org?subject=Re%3A%20Mail%20me&In-Reply-To=", 0), 0u) << opened[0];
      EXPECT_NE(opened[0].find("&body=Ann%20Example%20wrote%3A%0D%0A%3E%20Write%20to%20me"), std::string::npos) << opened[0];
      EXPECT_EQ(Controls(form).GroupEdit->Text(), TComposerWindow::kGroupsPlaceholder);
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(Controls(form).GroupEdit->Text(), "test.one");
      EXPECT_EQ(Controls(form).SubjEdit->Text(), "Re: Mail me");
    }
  }
}

TEST_F(FollowupRun, AnUnknownArticleIsSaidAndAGroupLinkStartsAMessageToIt) {
  {
    TComposerWindow form;
    Show(form, ArticleTarget("<nobody.has.this@example.org>"));
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Questions[0].Text, "The article <nobody.has.this@example.org> is not known to the posting service.");
    EXPECT_EQ(Controls(form).GroupEdit->Text(), TComposerWindow::kGroupsPlaceholder);
  }
  dialogs.Questions.clear();
  TComposerWindow form;
  form.NewsTarget = ParseNewsUrl("news:test.two");
  form.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Controls(form).GroupEdit->Text() == "test.two"; }, 2000));
  EXPECT_EQ(Controls(form).GroupEdit->Text(), "test.two");
  EXPECT_TRUE(dialogs.Questions.empty());
}
}  // namespace
