// Taking back from the composer: the Sent window cancels a sent article or
// sends a corrected one in its place, through the gateway executable and a
// private INN that checks Cancel-Lock itself.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include "composer/ComposerWindow.h"
#include "composer/PostingFlow.h"
#include "tests/kit/ComposerControls.h"
#include "composer/SentArticles.h"
#include "composer/SentWindow.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/TestSupport.h"
#include "tests/kit/GatewayProcess.h"
#include "tests/kit/MessageTexts.h"
#include "tests/kit/RecoveryFiles.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"

using namespace peers;

namespace {

// Sends articles from a composer window through a gateway into a news server, withdraws or
// replaces them from the Sent window, and then asks the server itself what is left. One server
// serves the whole suite, so articles of earlier tests stay on it and are looked up by Message-ID,
// not counted. Gateway, spool and window are new for each test. Send gives the Sent copy whose
// Message-ID and file the other helpers work with: Select picks its row, and ArticleCode waits for
// the server to agree.
class TakeBack : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Inn = new TInnServer;
    Why = Inn->Start({"test.a", "test.b"});
  }
  static void TearDownTestSuite() {
    delete Inn;
    Inn = nullptr;
  }
  void SetUp() override {
    // The start's error text was kept by the suite's setup; skipping here keeps the test body from
    // running without a server.
    if (!Why.empty()) GTEST_SKIP() << "INN cannot be started here: " << Why;
    Gateway.emplace(GATEWAY_EXECUTABLE,
                    std::vector<std::string>{"--listen", "127.0.0.1:0", "--spool", Spool.Path() + "/spool",
                                             "--no-registration", "--domain", "news.example.org", "--nntp",
                                             "127.0.0.1:" + std::to_string(Inn->Port())});
    ASSERT_GT(Gateway->Port(), 0) << "the gateway did not start";
    Inet.emplace("127.0.0.1:" + std::to_string(Gateway->Port()));
  }
  // Sends one message with the viewer's OK; its Sent copy.
  TSentEntry Send(const std::string& subject) {
    TMessageTexts t = FilledTexts();
    t.Groups = "test.a";
    t.Subject = subject;
    Form.SetMessageTexts(t, true);
    Dialogs.Push(TModalResult::Ok);
    Controls(Form).SendBtn->click();
    // Finds the copy by its subject, so a test has to give each message a subject of its own.
    for (const auto& e : SentEntries())
      if (e.Texts.Subject == subject) return e;
    ADD_FAILURE() << "no sent copy of " << subject;
    return {};
  }
  // ARTICLE's reply code, once INN agrees with `code` or after a few seconds.
  static std::string ArticleCode(const std::string& id, const std::string& code, std::string* article = nullptr) {
    std::string reply;
    for (int i = 0; i < 50; ++i) {
      // Each try opens a new session. With 50 tries 100 ms apart it gives up after about five
      // seconds and returns the last code, so a failed comparison shows what the server really
      // said.
      TNntpTalk nntp(Inn->Port());
      nntp.Line();
      nntp.Command("MODE READER");
      reply = nntp.Command("ARTICLE " + id).substr(0, 3);
      // An article follows the reply only after 220; with another code there would be no block to
      // read.
      if (reply == "220" && article) *article = nntp.Block();
      if (reply == code) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return reply;
  }
  TSentWindow& Window() {
    Controls(Form).SentButton->click();
    return *Form.SentWindow();
  }
  void Select(TSentWindow& w, const std::string& file) {
    w.Refresh();
    for (int i = 0; i < w.SentList->count(); ++i) {
      w.SentList->setCurrentRow(i);
      // The rows stand in the order of SentEntries, so a row's number is also the index of its
      // entry. The current row is checked as well, in case the list did not take the selection.
      if (w.SentList->currentRow() == i && SentEntries()[static_cast<std::size_t>(i)].File == file) return;
    }
    ADD_FAILURE() << file << " is not listed";
  }

  static TInnServer* Inn;
  static std::string Why;
  TTempDir Spool;
  std::optional<TGatewayProcess> Gateway;
  std::optional<TInetScope> Inet;
  TScriptedDialogs Dialogs;
  // Built before SetUp starts the gateway, so the host has to be looked up when sending. As the
  // last member it is destroyed first, while the dialogs and the gateway still exist.
  TComposerWindow Form;
};
TInnServer* TakeBack::Inn = nullptr;
std::string TakeBack::Why;

TEST_F(TakeBack, CancelArticleAsksOnceAndTheArticleIsGoneFromInn) {
  const TSentEntry sent = Send("To be withdrawn");
  ASSERT_FALSE(sent.MessageId.empty());
  // Waits until the server has filed the article; otherwise a later 430 could mean that it never
  // arrived.
  ASSERT_EQ(ArticleCode(sent.MessageId, "220"), "220");
  TSentWindow& w = Window();
  Select(w, sent.File);
  ASSERT_TRUE(w.CancelArticleButton->isEnabled());

  // No: nothing is posted.
  Dialogs.Questions.clear();
  Dialogs.Push(TModalResult::No);
  w.CancelArticleButtonClick();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_NE(Dialogs.Questions[0].Text.find("To be withdrawn"), std::string::npos);
  EXPECT_EQ(ArticleCode(sent.MessageId, "220"), "220");

  Dialogs.Push(TModalResult::Yes);
  w.CancelArticleButtonClick();
  // The list is not cleared between the steps, so the count goes on from the No: 1, then 2, then
  // 4.
  ASSERT_EQ(Dialogs.Questions.size(), 2u) << "more than the one question";
  EXPECT_EQ(Controls(Form).StatusBar->PanelText(2), "The article was cancelled");
  // 430 is the reply for a Message-ID the server has no article for.
  EXPECT_EQ(ArticleCode(sent.MessageId, "430"), "430");

  // Once more: the service's page says it is gone already.
  Dialogs.Push(TModalResult::Yes);
  Dialogs.Push(TModalResult::Ok);
  // Called directly and not through the button, to see the result: false, as nothing was cancelled
  // this time. It adds the question and the service's page.
  EXPECT_FALSE(CancelSentArticle(sent.File));
  ASSERT_EQ(Dialogs.Questions.size(), 4u);
  EXPECT_EQ(Dialogs.Questions[3].What, TQuestion::WebResult);
  EXPECT_NE(Dialogs.Questions[3].PageContent.find("cancelled or replaced already"), std::string::npos);
}

TEST_F(TakeBack, SendAsReplacementPutsTheCorrectionInPlaceOfTheOpenedCopy) {
  const TSentEntry other = Send("Another one");
  const TSentEntry sent = Send("Draft post");
  TSentWindow& w = Window();
  Select(w, sent.File);
  EXPECT_FALSE(w.ReplaceButton->isEnabled()) << "nothing opened yet";
  Form.SetModified(false);  // else the close query asks first
  w.OpenButtonClick();
  EXPECT_EQ(Form.Posting().OpenedSentId(), sent.MessageId);
  EXPECT_EQ(Controls(Form).SubjEdit->Text(), "Draft post");
  ASSERT_TRUE(w.ReplaceButton->isEnabled());
  // Replacing is allowed only while the selected row is the copy that was opened; selecting it
  // again brings the button back.
  Select(w, other.File);
  EXPECT_FALSE(w.ReplaceButton->isEnabled()) << "another copy's article would be replaced";
  Select(w, sent.File);

  Controls(Form).SubjEdit->SetText("Final post");
  Dialogs.Push(TModalResult::Ok);
  w.ReplaceButtonClick();
  EXPECT_EQ(ArticleCode(sent.MessageId, "430"), "430");
  std::string replacement;
  for (const auto& e : SentEntries())
    if (e.Texts.Subject == "Final post") replacement = e.MessageId;
  ASSERT_FALSE(replacement.empty());
  std::string article;
  ASSERT_EQ(ArticleCode(replacement, "220", &article), "220");
  // This header names the article the new one takes the place of, so it must hold the Message-ID
  // of the opened copy.
  EXPECT_NE(article.find("\r\nSupersedes: " + sent.MessageId + "\r\n"), std::string::npos) << article;
  // The second article is the control: replacing one must leave the other on the server.
  EXPECT_EQ(ArticleCode(other.MessageId, "220"), "220");
}

}  // namespace
