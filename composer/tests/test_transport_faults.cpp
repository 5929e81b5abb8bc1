// The Send flow against servers and proxies that misbehave on purpose. Every
// fault ends with its defined text or quietly, leaves no thread behind and the
// message in the window as it was, and the next post works.
#include <gtest/gtest.h>

#include <QTimer>

#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "composer/Outbox.h"
#include "settings/ProgramConfig.h"
#include "support/DialogSeam.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/SlowLookup.h"
#include "tests/kit/TestPeers.h"
#include "transport/ProgressDialog.h"
#include "transport/ServiceConnection.h"

using namespace peers;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The process's threads, less Qt's pool, whose idle threads linger for half
// a minute whoever used them.
std::size_t Threads() {
  std::size_t n = 0;
  for (const auto& t : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(t.path() / "comm");
    std::string name;
    std::getline(in, name);
    n += name != "Thread (pooled)";
  }
  return n;
}

// Sends a status line and headers for `length` bytes, then `body`.
void Answer(int fd, std::size_t length, const std::string& body) {
  const std::string a = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(length) +
                        "\r\n\r\n" + body;
  ::send(fd, a.data(), a.size(), MSG_NOSIGNAL);
}

// What the window shows of the message.
struct TMessageView {
  std::string From, Groups, Subject, Organization, Body;
  bool Modified;
  bool operator==(const TMessageView&) const = default;
};

class TransportFaults : public ::testing::Test {
protected:
  void SetUp() override {
    Controls(form).FromCombo->SetText("ann@example.org");
    Controls(form).GroupEdit->SetText("alt.test");
    Controls(form).SubjEdit->SetText("A message to keep");
    Controls(form).OrgEdit->SetText("Example Org");
    Controls(form).BodyMemo->SetText("Line one\r\nLine two");
  }
  TMessageView View() const {
    return {Controls(form).FromCombo->Text(), Controls(form).GroupEdit->Text(), Controls(form).SubjEdit->Text(), Controls(form).OrgEdit->Text(),
            Controls(form).BodyMemo->Text(), form.Modified()};
  }
  // A send to a service that works, shown in the viewer.
  void ExpectPostWorks(const TRecordingServer& good) {
    TInetScope scope(good.HostText());
    dialogs.Questions.clear();
    dialogs.Push(TModalResult::Ok);
    Controls(form).SendBtn->click();
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Questions[0].PageContent, "ok");
    for (const auto& e : fs::directory_iterator(Temp.Path()))
      EXPECT_NE(e.path().filename().string().rfind("PMR", 0), 0u) << "a scratch folder is left";
  }
  // The threads of a working post, once every server's own have started.
  std::size_t SettledThreads(const TRecordingServer& good) {
    ExpectPostWorks(good);
    std::this_thread::sleep_for(300ms);
    return Threads();
  }
  // Threads return to what they were once the worker and its helpers end.
  void ExpectThreadsBackTo(std::size_t before) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (Threads() > before && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    EXPECT_LE(Threads(), before) << "a thread is left";
  }

  TTempDir Temp;
  TScopedEnv TmpDir{"TMPDIR", Temp.Path()};
  TScriptedDialogs dialogs;
  TComposerWindow form;
};

TEST_F(TransportFaults, EachFaultEndsAsDefinedAndTheNextPostWorks) {
  // A port nobody listens on.
  const std::string closed = "127.0.0.1:" + std::to_string(FreePort());
  TRawServer silent([](int fd) {
    ReadRequestHead(fd);
    std::this_thread::sleep_for(2500ms);
  });
  TRawServer resetInHeaders([](int fd) {
    ReadRequestHead(fd);
    const std::string a = "HTTP/1.1 200 OK\r\nContent-Ty";
    ::send(fd, a.data(), a.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(100ms);
    TRawServer::ResetOnClose(fd);
  });
  TRawServer resetInBody([](int fd) {
    ReadRequestHead(fd);
    Answer(fd, 100000, std::string(5000, 'x'));
    std::this_thread::sleep_for(100ms);
    TRawServer::ResetOnClose(fd);
  });
  TRawServer emptyAnswer([](int fd) {
    ReadRequestHead(fd);
    Answer(fd, 0, "");
  });
  TRecordingServer broken([](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("<h1>broken</h1>", "text/html");
  });
  TRecordingServer huge([](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(50u << 20, 'x'), "text/html");
  });
  TRecordingServer good;
  TTinyproxy proxy;
  ASSERT_TRUE(proxy.Running());

  // Queued: the service cannot be reached, so the message waits in the outbox.
  enum class TEnd { Message, Page, Quiet, Queued };
  const struct {
    const char* What;
    std::string Host;
    std::string Proxy;  // set: through this proxy
    TEnd End;
    std::string Text;  // the message, or the page
  } cases[] = {
      {"refused", closed, "", TEnd::Queued, ""},
      {"name not resolved", "no-such-host.invalid", "", TEnd::Queued, ""},
      // The form had gone out whole: the service may have posted it.
      {"silent before the status line", silent.HostText(), "", TEnd::Message,
       "The request has timed out; the article may have been posted"},
      {"reset during the headers", resetInHeaders.HostText(), "", TEnd::Message,
       "The connection with the server has been reset; the article may have been posted"},
      {"reset in the middle of the body", resetInBody.HostText(), "", TEnd::Message,
       "The connection with the server has been reset; the article may have been posted"},
      {"an empty answer", emptyAnswer.HostText(), "", TEnd::Quiet, ""},
      {"status 500", broken.HostText(), "", TEnd::Page, "<h1>broken</h1>"},
      {"a 50 MB answer", huge.HostText(), "", TEnd::Message,
       "The posting service's answer is larger than 16 MB and was not read; the article may have been posted"},
      {"a proxy that refuses the connection", good.HostText(), closed, TEnd::Message,
       "The proxy server " + closed + " could not be reached"},
      // tinyproxy drops the connection with the post unread; the program
      // cannot tell that from a service that took it.
      {"a proxy that cannot reach the service", closed, proxy.Address(), TEnd::Message,
       "The connection with the server has been reset; the article may have been posted"},
  };
  const std::size_t threads = SettledThreads(good);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TMessageView before = View();
    {
      TInetScope scope(c.Host);
      InetTimeouts.StallSeconds = 1;
      if (!c.Proxy.empty()) {
        ProgramConfig().AccessType = 1;
        ProgramConfig().SetProxyServer(c.Proxy);
      }
      dialogs.Questions.clear();
      if (c.End == TEnd::Page) dialogs.Push(TModalResult::Ok);
      Controls(form).SendBtn->click();
      if (c.End == TEnd::Queued) {
        EXPECT_TRUE(dialogs.Questions.empty());
        const auto waiting = OutboxFiles();
        EXPECT_EQ(waiting.size(), 1u);
        for (const auto& f : waiting) std::filesystem::remove(f);
      } else if (c.End == TEnd::Quiet) {
        EXPECT_TRUE(dialogs.Questions.empty());
      } else {
        ASSERT_EQ(dialogs.Questions.size(), 1u);
        const TQuestion& q = dialogs.Questions[0];
        if (c.End == TEnd::Message) {
          EXPECT_EQ(q.What, TQuestion::Message);
          EXPECT_EQ(q.Text, "Error sending message: " + c.Text);
        } else {
          EXPECT_EQ(q.What, TQuestion::WebResult) << q.Text;
          EXPECT_EQ(q.PageContent, c.Text);
        }
      }
      EXPECT_EQ(ProgressDialog(), nullptr);
      EXPECT_EQ(View(), before) << "the message in the window changed";
    }
    ExpectThreadsBackTo(threads);
    ExpectPostWorks(good);
  }
}

TEST_F(TransportFaults, CancelInEachPhaseEndsQuietly) {
  TRawServer silent([](int fd) {
    ReadRequestHead(fd);
    std::this_thread::sleep_for(3s);
  });
  // The headers and a little of the body, then the rest slowly.
  TRawServer trickle([](int fd) {
    ReadRequestHead(fd);
    Answer(fd, 100000, std::string(4096 * 3, 'x'));
    for (int i = 0; i < 30; ++i) {
      std::this_thread::sleep_for(100ms);
      if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) break;
    }
  });
  // Offers the smallest window and takes nothing in while the client sends,
  // then counts what came before the client gave up: the whole post, had the
  // upload ended before Cancel.
  std::atomic<long> uploaded{-1};
  TRawServer unread(
      [&uploaded](int fd) {
        std::this_thread::sleep_for(1200ms);
        const timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        long n = 0;
        char buf[4096];
        for (ssize_t k; (k = ::recv(fd, buf, sizeof buf, 0)) > 0;) n += k;
        uploaded = n;
      },
      1);
  TRecordingServer good;
  // A body near the limit, in lines of a usual length.
  std::string large;
  while (large.size() < 50000) large += std::string(78, 'x') + "\r\n";
  const struct {
    const char* What;
    std::string Host;
    bool Upload = false;  // a large body through a small send buffer
  } cases[] = {
      {"looking up the name", kSlowName},
      {"waiting for the answer", silent.HostText()},
      {"reading the answer", trickle.HostText()},
      {"sending the post", unread.HostText(), true},
  };
  const std::size_t threads = SettledThreads(good);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string usual = Controls(form).BodyMemo->Text();
    if (c.Upload) Controls(form).BodyMemo->SetText(large);
    const TMessageView before = View();
    {
      TInetScope scope(c.Host);
      if (c.Upload) InetSendBufferBytes = 4096;
      dialogs.Questions.clear();
      QTimer::singleShot(400, [] {
        if (ProgressDialog()) ProgressDialog()->CancelButton->click();
      });
      const auto start = std::chrono::steady_clock::now();
      Controls(form).SendBtn->click();
      EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "the flow waited for the network";
      EXPECT_TRUE(dialogs.Questions.empty()) << "no viewer, no message";
      EXPECT_EQ(ProgressDialog(), nullptr);
      EXPECT_EQ(View(), before);
    }
    if (c.Upload) {
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (uploaded < 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
      EXPECT_GE(uploaded, 0) << "the post never reached the service";
      EXPECT_LT(uploaded, static_cast<long>(large.size())) << "the upload had ended before Cancel";
      // The good peer takes forms of at most 8 KB.
      Controls(form).BodyMemo->SetText(usual);
    }
    ExpectThreadsBackTo(threads);
    ExpectPostWorks(good);
  }
}

}  // namespace
