#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>

#include "transport/PostingWorker.h"
#include "support/core/Exceptions.h"
#include "transport/PostRunner.h"
#include "tests/kit/TestPeers.h"
#include "transport/ProgressDialog.h"

using namespace peers;
using namespace std::chrono_literals;

namespace {

QString Line() { return ProgressDialog() ? ProgressDialog()->StatusLabel->text() : QString("<none>"); }

TEST(PostRunner, AnswerInsideTheFlowsOwnLevel) {
  TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(300ms);
    res.set_content("<p>" + req.body + "</p>", "text/html");
  });
  TInetScope scope(server.HostText());
  ShowProgress("Sending a message...");
  QString lineWhileWaiting;
  QTimer::singleShot(150, [&] { lineWhileWaiting = Line(); });

  const TPostResult r = RunPost("a=1");
  EXPECT_EQ(r.Answer, "<p>a=1</p>");
  EXPECT_EQ(r.Error, "");
  EXPECT_FALSE(r.Cancelled);
  EXPECT_EQ(lineWhileWaiting, "Sending request...");
  ASSERT_NE(ProgressDialog(), nullptr) << "the flow's level stays";
  HideProgress();
  EXPECT_EQ(ProgressDialog(), nullptr);
}

TEST(PostRunner, ErrorTextIsReturnedOrRaised) {
  TInetScope scope("127.0.0.1:" + std::to_string(FreePort()));
  const TPostResult r = RunPost("a=1");
  EXPECT_EQ(r.Answer, "");
  EXPECT_EQ(r.Error, "The attempt to connect to the server failed");
  EXPECT_EQ(ProgressDialog(), nullptr);
  try {
    RunPostOrRaise("a=1");
    FAIL() << "no failure raised";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The attempt to connect to the server failed");
  }
  EXPECT_EQ(ProgressDialog(), nullptr);
}

TEST(PostRunner, CancelEndsAWaitQuietly) {
  TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(4s);
    res.set_content("late", "text/html");
  });
  TInetScope scope(server.HostText());
  QTimer::singleShot(200, [] {
    if (ProgressDialog()) ProgressDialog()->CancelButton->click();
  });
  const auto start = std::chrono::steady_clock::now();
  const TPostResult r = RunPost("a=1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(r.Cancelled);
  EXPECT_EQ(r.Answer, "");
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(ProgressDialog(), nullptr);
}

}  // namespace
