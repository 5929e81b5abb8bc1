// The outbox against real peers: the gateway executable on a fixed loopback
// port, stopped and started again, in front of a private INN. What waits
// goes out once, also after the composer was closed and opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <thread>
#include <optional>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "composer/Outbox.h"
#include "composer/OutboxFlow.h"
#include "composer/SentMessages.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/TestSupport.h"
#include "settings/MessageFile.h"
#include "support/core/FileStrings.h"
#include "tests/kit/GatewayProcess.h"
#include "tests/kit/MessageTexts.h"
#include "tests/kit/RecoveryFiles.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"

using namespace peers;
namespace fs = std::filesystem;

namespace {

TEST(RetryDelay, ThirtySecondsDoublingUpToFifteenMinutes) {
  const std::pair<int, int> cases[] = {{0, 30}, {1, 30}, {2, 60}, {3, 120}, {5, 480}, {6, 900}, {7, 900}, {100, 900}};
  for (const auto& [failures, seconds] : cases) EXPECT_EQ(RetryDelaySeconds(failures), seconds) << failures;
}

class Outbox : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Inn = new TInnServer;
    Why = Inn->Start({"test.a", "test.b", "test.c", "test.d", "test.e"});
  }
  static void TearDownTestSuite() {
    delete Inn;
    Inn = nullptr;
  }
  void SetUp() override {
    if (!Why.empty()) GTEST_SKIP() << "INN cannot be started here: " << Why;
  }
  void StartGateway() {
    Gateway.emplace(GATEWAY_EXECUTABLE,
                    std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(Port), "--spool",
                                             Spool.Path() + "/spool", "--no-registration", "--domain",
                                             "news.example.org", "--nntp", "127.0.0.1:" + std::to_string(Inn->Port())});
    ASSERT_EQ(Gateway->Port(), Port) << "the gateway did not start";
  }
  static TMessageTexts Message(const std::string& groups, const std::string& subject) {
    TMessageTexts t = FilledTexts();
    t.Groups = groups;
    t.Subject = subject;
    return t;
  }
  // Articles INN holds in the group, once it holds `expected` or after a few
  // seconds: innd files an article a moment after it answered.
  static int InGroup(const std::string& group, int expected) {
    int count = -1;
    for (int i = 0; i < 50 && count != expected; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      TNntpTalk nntp(Inn->Port());
      nntp.Line();
      nntp.Command("MODE READER");
      const std::string reply = nntp.Command("GROUP " + group);  // "211 count low high group"
      count = reply.rfind("211 ", 0) == 0 ? std::stoi(reply.substr(4)) : -1;
    }
    return count;
  }
  // Runs the event loop until nothing waits, for at most `ms`.
  static bool EmptiedWithin(int ms) {
    QElapsedTimer t;
    t.start();
    while (!OutboxFiles().empty() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
    return OutboxFiles().empty();
  }
  static std::vector<std::string> SentIds() {
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(SentFolder(), ec)) ids.push_back(SentMessageId(LoadFileString(e.path().string())));
    return ids;
  }

  static TInnServer* Inn;
  static std::string Why;
  const int Port = TInnServer::FreePort();
  TTempDir Spool;
  std::optional<TGatewayProcess> Gateway;
  TInetScope Inet{"127.0.0.1:" + std::to_string(Port)};
  TScriptedDialogs Dialogs;
};
TInnServer* Outbox::Inn = nullptr;
std::string Outbox::Why;

TEST_F(Outbox, WhatWaitsGoesOutOnceAfterARestartAndWhatWasTakenOutStays) {
  {
    TComposerWindow form;
    // Nobody listens: Send puts the message and both its batches in the outbox, quietly.
    form.SetMessageTexts(Message("test.a,test.b,test.c,test.d,test.e", "Five groups"), true);
    Dialogs.Push(TModalResult::Yes);  // the checks: multi-posting
    Controls(form).SendBtn->click();
    ASSERT_EQ(Dialogs.Questions.size(), 1u) << "an error box instead of the outbox";
    EXPECT_EQ(OutboxFiles().size(), 2u);
    EXPECT_EQ(Controls(form).StatusBar->PanelText(2), "Corvalen cannot be reached: the message waits in the outbox");
    EXPECT_EQ(Controls(form).OutboxLabel->text().toStdString(), "Outbox: 2");
    for (const auto& f : OutboxFiles()) EXPECT_EQ(ModeOf(f), 0600) << f;

    // Send later, with the service there or not; then taken out again by hand.
    form.SetMessageTexts(Message("test.a", "Thought better of it"), true);
    Controls(form).SendLaterBtn->click();
    const auto files = OutboxFiles();
    ASSERT_EQ(files.size(), 3u);
    TMessageTexts third;
    ASSERT_TRUE(ReadMessageFile(files.back(), third));
    EXPECT_EQ(third.Subject, "Thought better of it");
    fs::remove(files.back());

    // A try while the service is still away keeps everything and counts a failure.
    form.Outbox().SendWaiting();
    EXPECT_EQ(OutboxFiles().size(), 2u);
    EXPECT_EQ(form.Outbox().Failures(), 1);
  }
  StartGateway();
  TComposerWindow again;
  again.Outbox().Start();
  ASSERT_TRUE(EmptiedWithin(20000)) << "the outbox was not sent at start";
  EXPECT_EQ(Dialogs.Questions.size(), 1u) << "a posted message's page was shown";
  EXPECT_EQ(again.Outbox().Failures(), 0);
  EXPECT_TRUE(Controls(again).OutboxLabel->isHidden());
  again.Outbox().SendWaiting();  // nothing left to send twice

  EXPECT_EQ(InGroup("test.a", 1), 1);  // the first batch, and not the message taken out
  EXPECT_EQ(InGroup("test.e", 1), 1);
  const auto ids = SentIds();
  ASSERT_EQ(ids.size(), 2u);
  for (const auto& id : ids) EXPECT_FALSE(id.empty());
  EXPECT_NE(ids[0], ids[1]);
}

TEST_F(Outbox, A503WaitsAndARefusalIsShownAndNotTriedAgain) {
  StartGateway();
  ASSERT_TRUE(Inn->Control("throttle testing"));  // the gateway answers 503
  TComposerWindow form;
  form.SetMessageTexts(Message("test.b", "While throttled"), true);
  Controls(form).SendBtn->click();
  EXPECT_TRUE(Dialogs.Questions.empty()) << "the 503 page was shown";
  ASSERT_EQ(OutboxFiles().size(), 1u);
  ASSERT_TRUE(Inn->Control("go testing"));

  // A message the service refuses is shown once and left where it is.
  TMessageTexts bad = Message("test.c", "Refused");
  bad.OtherHeaders = "Approved: me@example.org";  // the gateway's to set
  form.SetMessageTexts(bad, true);
  Controls(form).SendLaterBtn->click();
  ASSERT_EQ(OutboxFiles().size(), 2u);
  Dialogs.Push(TModalResult::Ok);
  form.Outbox().SendWaiting();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].What, TQuestion::WebResult);
  EXPECT_EQ(InGroup("test.b", 1), 1);
  EXPECT_EQ(OutboxFiles().size(), 1u);
  form.Outbox().SendWaiting();
  EXPECT_EQ(Dialogs.Questions.size(), 1u) << "the refused message was tried again";
}

}  // namespace
