// The Preview and Send flows against small local servers that show each
// request and can be slow or fail on cue.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"
#include "support/DialogSeam.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "transport/ProgressDialog.h"

using namespace peers;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char kSender[] = "ann@example.org";

// One field of a form-encoded body, decoded.
std::string FormField(const std::string& body, const std::string& name) {
  const std::string key = name + "=";
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t end = std::min(body.find('&', at), body.size());
    if (body.compare(at, key.size(), key) == 0) {
      std::string out;
      for (std::size_t i = at + key.size(); i < end; ++i) {
        if (body[i] == '+') out += ' ';
        else if (body[i] == '%' && i + 2 < end) {
          out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else out += body[i];
      }
      return out;
    }
    at = end + 1;
  }
  return "<missing>";
}

bool HasField(const std::string& body, const std::string& name) { return FormField(body, name) != "<missing>"; }

TAnswer Viewer(TModalResult result, std::function<void(const TQuestion&)> action = {}) {
  TAnswer a;
  a.Result = result;
  a.Action = std::move(action);
  return a;
}

class Flows : public ::testing::Test {
protected:
  void SetUp() override {
    Fill("alt.i, alt.c,alt.a,alt.h,alt.b,alt.g,alt.e,alt.d,alt.f");
  }
  void Fill(const std::string& groups) {
    Controls(form).FromCombo->SetText(kSender);
    Controls(form).GroupEdit->SetText(groups);
    Controls(form).SubjEdit->SetText("Hello");
    Controls(form).BodyMemo->SetText("Body text");
  }
  // Scratch folders left in the temporary folder (the test's peers keep theirs there too).
  std::vector<std::string> ScratchLeft() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Temp.Path()))
      if (e.path().filename().string().rfind("PMR", 0) == 0) left.push_back(e.path().string());
    return left;
  }
  std::vector<const TQuestion*> Viewers() const {
    std::vector<const TQuestion*> v;
    for (const auto& q : dialogs.Questions)
      if (q.What == TQuestion::WebResult) v.push_back(&q);
    return v;
  }
  // Error boxes; the question of the checks before a send is not one.
  std::vector<std::string> Messages() const {
    std::vector<std::string> v;
    for (const auto& q : dialogs.Questions)
      if (q.What == TQuestion::Message && q.MsgKind == TMsgKind::Error) v.push_back(q.Text);
    return v;
  }
  // More than four groups make the checks ask first.
  void SendAnyway() { dialogs.Push(TModalResult::Yes); }
  void ExpectCleanEnd() {
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    EXPECT_EQ(ProgressDialog(), nullptr);
    EXPECT_EQ(dialogs.Pending(), 0u) << "a scripted answer was never asked for";
  }

  TTempDir Temp;
  TScopedEnv TmpDir{"TMPDIR", Temp.Path()};
  TScriptedDialogs dialogs;
  TComposerWindow form;
};

// Answers "page N" for the Nth request.
class TCountingServer {
public:
  TCountingServer()
      : Server([this](const httplib::Request&, httplib::Response& res) {
          res.set_content("<p>page " + std::to_string(++FCount) + "</p>", "text/html");
        }),
        Scope(Server.HostText()) {}
  std::vector<std::string> Bodies() const {
    std::vector<std::string> b;
    for (const auto& s : Server.Seen()) b.push_back(s.Body);
    return b;
  }
  std::atomic<int> FCount{0};
  TRecordingServer Server;
  TInetScope Scope;
};

TEST_F(Flows, GroupsGoInSortedBatchesOfFourEachWithItsOwnPage) {
  const struct {
    std::string Typed;
    std::vector<std::string> Batches;
    bool Asks;  // the checks find something
  } cases[] = {
      {"alt.a", {"alt.a"}, false},
      {"alt.d,alt.c,alt.b,alt.a", {"alt.a,alt.b,alt.c,alt.d"}, false},
      {"alt.e,alt.d,alt.c,alt.b,alt.a", {"alt.a,alt.b,alt.c,alt.d", "alt.e"}, true},
      {"alt.i, alt.c,alt.a,ALT.H,alt.b,alt.g,alt.e,alt.d,alt.f",
       {"alt.a,alt.b,alt.c,alt.d", "alt.e,alt.f,alt.g,ALT.H", "alt.i"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    TCountingServer server;
    dialogs.Questions.clear();
    Fill(c.Typed);
    std::vector<std::size_t> sentBeforeViewer;
    if (c.Asks) SendAnyway();
    for (std::size_t k = 0; k < c.Batches.size(); ++k)
      dialogs.Push(Viewer(TModalResult::Ok, [&](const TQuestion&) {
        sentBeforeViewer.push_back(server.Server.Seen().size());
        EXPECT_EQ(ProgressDialog(), nullptr) << "the dialog is closed before the viewer opens";
      }));
    Controls(form).SendBtn->click();

    const auto bodies = server.Bodies();
    ASSERT_EQ(bodies.size(), c.Batches.size());
    const auto viewers = Viewers();
    ASSERT_EQ(viewers.size(), c.Batches.size());
    for (std::size_t k = 0; k < c.Batches.size(); ++k) {
      EXPECT_EQ(FormField(bodies[k], "NG"), c.Batches[k]);
      EXPECT_TRUE(HasField(bodies[k], "DOSEND"));
      EXPECT_FALSE(HasField(bodies[k], "DOPREV"));
      EXPECT_EQ(sentBeforeViewer[k], k + 1) << "each viewer follows its own request";
      const TQuestion& v = *viewers[k];
      EXPECT_EQ(v.PageContent, "<p>page " + std::to_string(k + 1) + "</p>");
      EXPECT_EQ(fs::path(v.Text).filename(), "send.htm");
      EXPECT_EQ(fs::path(v.Text).parent_path().parent_path(), fs::path(Temp.Path()));
      EXPECT_EQ(fs::path(v.Text).parent_path().filename().string().rfind("PMR", 0), 0u) << v.Text;
      EXPECT_FALSE(v.Browsable);
      EXPECT_EQ(v.OkHint, "Close window and send rest if available");
      EXPECT_EQ(v.CancelHint, "Close window and stop sending");
    }
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    ExpectCleanEnd();
  }
}

TEST_F(Flows, CancelInAViewerSendsNothingMore) {
  for (std::size_t cancelAt : {0u, 1u}) {
    SCOPED_TRACE(cancelAt);
    TCountingServer server;
    dialogs.Questions.clear();
    SendAnyway();
    for (std::size_t k = 0; k < cancelAt; ++k) dialogs.Push(TModalResult::Ok);
    dialogs.Push(TModalResult::Cancel);
    Controls(form).SendBtn->click();
    EXPECT_EQ(server.Bodies().size(), cancelAt + 1);
    EXPECT_EQ(Viewers().size(), cancelAt + 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    ExpectCleanEnd();
  }
}

TEST_F(Flows, AcceptedPreviewGoesOnIntoTheFullSend) {
  TCountingServer server;
  dialogs.Push(TModalResult::Ok);  // the preview
  SendAnyway();
  for (int k = 0; k < 3; ++k) dialogs.Push(TModalResult::Ok);
  Controls(form).PreviewBtn->click();

  const auto bodies = server.Bodies();
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_TRUE(HasField(bodies[0], "DOPREV"));
  EXPECT_FALSE(HasField(bodies[0], "DOSEND"));
  EXPECT_EQ(FormField(bodies[0], "NG"), "alt.a") << "a preview names the first group alone";
  EXPECT_EQ(FormField(bodies[1], "NG"), "alt.a,alt.b,alt.c,alt.d");
  EXPECT_EQ(FormField(bodies[3], "NG"), "alt.i");
  const auto viewers = Viewers();
  ASSERT_EQ(viewers.size(), 4u);
  EXPECT_EQ(fs::path(viewers[0]->Text).filename(), "preview.htm");
  EXPECT_EQ(viewers[0]->PageContent, "<p>page 1</p>");
  EXPECT_FALSE(viewers[0]->Browsable);
  EXPECT_EQ(viewers[0]->OkHint, "Send a message");
  EXPECT_EQ(viewers[0]->CancelHint, "Return to editing");
  EXPECT_EQ(viewers[1]->OkHint, "Close window and send rest if available");
  ExpectCleanEnd();
}

TEST_F(Flows, DeclinedPreviewSendsNothingAndTakesItsReadOnlyFilesAlong) {
  TCountingServer server;
  dialogs.Push(Viewer(TModalResult::Cancel, [](const TQuestion& q) {
    // Whatever is in the scratch folder goes with it, also what may not be written.
    const fs::path folder = fs::path(q.Text).parent_path();
    std::ofstream(folder / "extra.txt") << "x";
    ::chmod((folder / "extra.txt").c_str(), 0444);
    ::chmod(q.Text.c_str(), 0444);
  }));
  form.SetModified(false);
  Controls(form).PreviewBtn->click();
  EXPECT_EQ(server.Bodies().size(), 1u);
  EXPECT_EQ(Viewers().size(), 1u);
  EXPECT_FALSE(form.Modified());
  ExpectCleanEnd();
}

TEST_F(Flows, CancelInTheProgressDialogEndsQuietly) {
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "send");
    TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(3s);
      res.set_content("late", "text/html");
    });
    TInetScope scope(server.HostText());
    dialogs.Questions.clear();
    if (!preview) SendAnyway();
    // Cancel once the service is thinking, however long a loaded machine
    // took to get the request there.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
      if (server.Seen().empty() || !ProgressDialog()) return;
      ProgressDialog()->CancelButton->click();
      cancel.stop();
    });
    cancel.start(20);
    const auto start = std::chrono::steady_clock::now();
    if (preview) Controls(form).PreviewBtn->click();
    else Controls(form).SendBtn->click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "the flow did not wait for the answer";
    EXPECT_EQ(server.Seen().size(), 1u);
    EXPECT_TRUE(Viewers().empty() && Messages().empty()) << "no viewer, no message";
    ExpectCleanEnd();
  }
}

TEST_F(Flows, FailuresShowTheFlowsPrefix) {
  const std::string noServer = "127.0.0.1:" + std::to_string(FreePort());
  const struct {
    bool Preview;
    std::string Groups;
    std::string Message;
  } cases[] = {
      // A send with nobody listening waits in the outbox instead (see Outbox tests).
      {true, "alt.a", "Message preview error: The attempt to connect to the server failed"},
      {false, "alt.a,,alt.b", "Error sending message: Group name should not be empty!"},
      {true, "alt.a,,alt.b", "Message preview error: Group name should not be empty!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    TInetScope scope(noServer);
    dialogs.Questions.clear();
    Fill(c.Groups);
    if (c.Preview) Controls(form).PreviewBtn->click();
    else Controls(form).SendBtn->click();
    // One box: a failed preview is not followed by a send.
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Questions[0].Text, c.Message);
    EXPECT_EQ(dialogs.Questions[0].MsgKind, TMsgKind::Error);
    EXPECT_EQ(dialogs.Questions[0].Buttons, TMsgButtons::Ok);
    // The sender was remembered before the flow failed.
    EXPECT_GE(Controls(form).FromCombo->findText(kSender), 0);
    ExpectCleanEnd();
  }
}

// Past the limit by its length alone, a body is refused before anything reads
// it (no checks, no web view, no recovery copy); one that only its encoding
// takes past the limit is refused by the request, with the same words.
TEST_F(Flows, ABodyTooBigIsRefusedBeforeAnythingIsSent) {
  std::string encodesLong;
  for (int i = 0; i < 1000; ++i) encodesLong += std::string(20, '.') + "\xC3\xA9\r\n";
  const struct {
    bool Preview;
    std::string Body;
    bool ReadFirst;  // the checks and the recovery copy come before the refusal
    const char* Message;
  } cases[] = {
      {false, std::string(kMaxMessageSize + 1, 'x'), false, "Error sending message: Message body is too big"},
      {true, std::string(kMaxMessageSize + 1, 'x'), false, "Message preview error: Message body is too big"},
      {false, encodesLong, true, "Error sending message: Message body is too big"},
      {true, encodesLong, true, "Message preview error: Message body is too big"},
  };
  TCountingServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message + std::string(c.ReadFirst ? " after the checks" : " at once"));
    dialogs.Questions.clear();
    dialogs.Preparations = 0;
    Fill("alt.a");
    Controls(form).BodyMemo->SetText(c.Body);
    if (c.Preview) Controls(form).PreviewBtn->click();
    else Controls(form).SendBtn->click();
    ASSERT_EQ(Messages(), std::vector<std::string>{c.Message});
    EXPECT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Preparations > 0, c.ReadFirst);
    form.Recovery().Flush();
    EXPECT_EQ(!form.Recovery().Path().empty(), c.ReadFirst);
    form.Recovery().Discard();
    form.Recovery().Flush();
    EXPECT_GE(Controls(form).FromCombo->findText(kSender), 0);
    ExpectCleanEnd();
  }
  EXPECT_EQ(server.Bodies(), std::vector<std::string>{});
}

TEST_F(Flows, FailureInTheSecondBatchComesAfterTheFirstWasShown) {
  std::atomic<int> connections{0};
  // Answers the first request and closes; resets the next connection.
  TRawServer server([&](int fd) {
    std::string got = ReadRequestHead(fd);
    if (++connections > 1) {
      TRawServer::ResetOnClose(fd);
      return;
    }
    const auto lengthAt = got.find("Content-Length: ");
    const std::size_t length = std::stoul(got.substr(lengthAt + 16));
    const std::size_t bodyAt = got.find("\r\n\r\n") + 4;
    char buf[4096];
    while (got.size() - bodyAt < length) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    const std::string a = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nbatch 1";
    ::send(fd, a.data(), a.size(), 0);
  });
  TInetScope scope(server.HostText());
  SendAnyway();
  dialogs.Push(TModalResult::Ok);
  Controls(form).SendBtn->click();
  ASSERT_EQ(dialogs.Questions.size(), 3u);
  EXPECT_EQ(dialogs.Questions[1].What, TQuestion::WebResult);
  EXPECT_EQ(dialogs.Questions[1].PageContent, "batch 1");
  EXPECT_EQ(dialogs.Questions[2].Text, "Error sending message: The connection with the server has been reset; the article may have been posted");
  EXPECT_EQ(connections.load(), 2) << "the third batch is not sent";
  ExpectCleanEnd();
}

}  // namespace
