/*
 * Drives the web result dialog through its real modal loop and checks which keys, navigations,
 * cookies and network requests get through. The fixture queues a script on a zero timer and then
 * enters ShowWebResult, so the script runs inside the dialog's own event loop and has to close it
 * before the call can return accepted or rejected. Pages come from files in a per-test folder,
 * from an in-process HTTP server or from a Python one, and a counting listener on loopback plays
 * the foreign address. Boxes are mostly recorded by a scripted dialog object instead of shown, and
 * the tests then read the recorded questions.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/kit/ChildProcess.h"
#include "tests/kit/ScriptedDialogs.h"
#include "transport/CookieJar.h"
#include "support/DialogSeam.h"
#include "support/core/Exceptions.h"
#include "support/core/ListenSocket.h"
#include "transport/viewer/ResultViewer.h"
#include "transport/viewer/WebResult.h"
#include "transport/viewer/WebResultModule.h"
#include "tests/kit/ViewerDriving.h"

namespace fs = std::filesystem;

namespace {

// Compared with recorded questions and with the text of the real message box, so it has to match
// the viewer's wording exactly.
const char kRefusal[] = "Please, use OK and Cancel buttons below!";


// Where the page's keys go: the engine's own child widget.
QWidget* PageWidget(TResultViewer* f) {
  QWidget* proxy = f->WebView->focusProxy();
  // Without a focus proxy the view itself takes the keys.
  return proxy ? proxy : f->WebView;
}

// sendEvent delivers synchronously, so whatever the press triggers has already run when the
// release is sent, and the target must survive the press. The events stay on the stack because
// sendEvent, unlike postEvent, takes no ownership.
void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// The service side in-process, on a free loopback port.
class TTestServer {
public:
  // Handlers and options are set before the thread starts, because from then on the handlers run
  // on the server's threads. Binding here and not in the thread makes FPort final before the
  // constructor returns, so Url() can be used at once.
  TTestServer() {
    FServer.Get("/first", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>first</title></head><body><a id=link href='/second'>next</a></body></html>",
                      "text/html");
    });
    // The browser follows this with a request of its own for /second, so the viewer sees a server
    // redirect and not a move made by the page.
    FServer.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/second"); });
    FServer.Get("/second", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>second</title></head><body>second</body></html>", "text/html");
    });
    FServer.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The handler runs on a server thread while the test may be reading through SeenCookies().
        // The value is that of the latest request, and empty if it carried no Cookie header.
        std::lock_guard<std::mutex> lock(FMutex);
        FSeenCookies = req.get_header_value("Cookie");
      }
      res.set_header("Set-Cookie", "CVREG=fresh; Path=/; Max-Age=3600; HttpOnly");
      res.set_content("<html><head><title>served</title></head><body>ok</body></html>", "text/html");
    });
    // The browser keeps connections open; closing each lets stop() return at once.
    FServer.set_keep_alive_max_count(1);
    // These options are applied when the listening socket is created, so they have to be set
    // before the bind.
    FServer.set_socket_options(ExclusiveListenSocket);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
  // stop() makes listen_after_bind() return, which lets the join finish. The thread uses FServer,
  // so it must be gone before the members are destroyed, and destroying a thread that is still
  // joinable would end the process.
  ~TTestServer() {
    FServer.stop();
    FThread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }
  std::string SeenCookies() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FSeenCookies;
  }

private:
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
  std::mutex FMutex;
  std::string FSeenCookies;
};


// Counts what reaches it: TCP connections on one port, UDP datagrams (a
// STUN request) on the same port number.
class TCountingListener {
public:
  TCountingListener() {
    FTcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel picks a free TCP port and UDP then has to get the same number. If another program
    // holds that number for UDP, the TCP socket is closed and a new one draws another port, for up
    // to 50 rounds.
    for (int tries = 0; tries < 50; ++tries) {
      // Zero asks for a free port. It has to be reset in each round because getsockname() wrote
      // the previously drawn port into the same structure.
      a.sin_port = 0;
      ::bind(FTcp, reinterpret_cast<sockaddr*>(&a), sizeof a);
      socklen_t len = sizeof a;
      ::getsockname(FTcp, reinterpret_cast<sockaddr*>(&a), &len);
      if (::bind(FUdp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
      ::close(FTcp);
      FTcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    FPort = ntohs(a.sin_port);
    ::listen(FTcp, 64);
    FThread = std::thread([this] {
      while (!FStop) {
        pollfd fds[2] = {{FTcp, POLLIN, 0}, {FUdp, POLLIN, 0}};
        // Waiting at most 50 ms lets the loop notice FStop even when nothing arrives. A timeout or
        // an error simply starts the next round.
        if (::poll(fds, 2, 50) <= 0) continue;
        if (fds[0].revents & POLLIN) {
          const int c = ::accept(FTcp, nullptr, nullptr);
          if (c >= 0) {
            // A connection counts as soon as it is accepted and is closed unread, so even a bare
            // preconnect that sends no request is noticed.
            ++FTcpSeen;
            ::close(c);
          }
        }
        if (fds[1].revents & POLLIN) {
          char buf[2048];
          // recv() returns 0 for an empty datagram and a negative value only on error, so empty
          // datagrams count as well.
          if (::recv(FUdp, buf, sizeof buf, 0) >= 0) ++FUdpSeen;
        }
      }
    });
  }
  // The thread polls both sockets, so it is joined before they are closed. Otherwise it could poll
  // a descriptor that is closed or already reused. The join normally takes no longer than one poll
  // timeout.
  ~TCountingListener() {
    FStop = true;
    FThread.join();
    ::close(FTcp);
    ::close(FUdp);
  }
  int Port() const { return FPort; }
  int Tcp() const { return FTcpSeen; }
  int Udp() const { return FUdpSeen; }

private:
  int FTcp = -1, FUdp = -1, FPort = 0;
  // The flag and the counters are shared between the test's thread and the polling thread without
  // a lock, so they are atomic.
  std::atomic<bool> FStop{false};
  std::atomic<int> FTcpSeen{0}, FUdpSeen{0};
  std::thread FThread;
};

// Python's http.server on a free loopback port, serving a folder.
class TPythonServer {
public:
  // Port 0 lets Python choose a free port, and -u turns off output buffering so that the start-up
  // line naming the port arrives at once.
  explicit TPythonServer(const std::string& folder)
      : FChild("/usr/bin/python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder}) {
    const std::string line = FChild.FirstLine();
    const auto at = line.find(" port ");
    if (at != std::string::npos) FPort = std::atoi(line.c_str() + at + 6);
  }
  int Port() const { return FPort; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }

private:
  TChildProcess FChild;
  int FPort = 0;
};

// Everything a page can try to reach another address with, aimed at port P.
std::string ReachOut(int port) {
  const std::string http = "http://127.0.0.1:" + std::to_string(port);
  // WebSocket, STUN and TURN addresses have schemes of their own and need the bare host and port.
  const std::string host = "127.0.0.1:" + std::to_string(port);
  // The result is a body fragment: first elements that load while the page is parsed, then a
  // script. Each script attempt goes through tryIt, so one that throws or an API that is absent
  // does not stop those after it, and rejected promises are swallowed separately. After 2.5
  // seconds the title becomes 'tried', which is the sign the test waits for, and only then come
  // the download and the popup.
  return "<link rel=prefetch href='" + http + "/prefetch'><link rel=preconnect href='" + http +
         "'><link rel=dns-prefetch href='" + http + "'><link rel=stylesheet href='" + http + "/css'>"
         "<img src='" + http + "/img'><iframe src='" + http + "/frame'></iframe>"
         "<script src='" + http + "/script'></script>"
         "<a id=ping href='#x' ping='" + http + "/ping'>p</a><a id=dl href='" + http + "/file' download>d</a>"
         "<script>"
         "function tryIt(f) { try { f(); } catch (e) {} }"
         "tryIt(() => fetch('" + http + "/fetch', {mode: 'no-cors'}).catch(() => {}));"
         "tryIt(() => { const x = new XMLHttpRequest(); x.open('GET', '" + http + "/xhr'); x.send(); });"
         "tryIt(() => navigator.sendBeacon('" + http + "/beacon', 'x'));"
         "tryIt(() => new WebSocket('ws://" + host + "/ws'));"
         "tryIt(() => new EventSource('" + http + "/events'));"
         "tryIt(() => { const pc = new RTCPeerConnection({iceServers: [{urls: 'stun:" + host + "'},"
         "  {urls: 'turn:" + host + "?transport=tcp', username: 'u', credential: 'c'}]});"
         "  pc.createDataChannel('d'); pc.createOffer().then(o => pc.setLocalDescription(o)); window.pc = pc; });"
         // The same from a fresh frame's window, before anything ran in it.
         "tryIt(() => { const i = document.createElement('iframe'); document.body.appendChild(i);"
         "  const pc = new i.contentWindow.RTCPeerConnection({iceServers: [{urls: 'stun:" + host + "'},"
         "    {urls: 'turn:" + host + "?transport=tcp', username: 'u', credential: 'c'}]});"
         "  pc.createDataChannel('d'); pc.createOffer().then(o => pc.setLocalDescription(o)); window.pc2 = pc; });"
         "tryIt(() => new Worker(URL.createObjectURL(new Blob(["
         "  \"fetch('" + http + "/worker').catch(() => {}); try { new WebSocket('ws://" + host + "/wws'); } catch (e) {}\"]))));"
         "tryIt(() => navigator.serviceWorker.register('sw.js').catch(() => {}));"
         "tryIt(() => document.getElementById('ping').click());"
         // Last, as a service page may leave itself for them (to a refused address).
         "setTimeout(() => { document.title = 'tried'; tryIt(() => document.getElementById('dl').click());"
         "  tryIt(() => window.open('" + http + "/popup')); }, 2500);"
         "</script>";
}

class ResultViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp() replaces the six X's in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/viewer-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Root = pattern;
    ::setenv("XDG_DATA_HOME", (Root + "/data").c_str(), 1);
    Page("first.htm",
         "<html><head><title>first</title></head><body>"
         "<input id=field><a id=link href='second.htm'>next</a></body></html>");
    Page("second.htm", "<html><head><title>second</title></head><body>second</body></html>");
  }
  void TearDown() override { fs::remove_all(Root); }

  // The temporary stream is closed at the end of its statement, so the file is complete before its
  // path is returned. A page of the same name is overwritten.
  std::string Page(const std::string& name, const std::string& html) {
    const std::string path = Root + "/" + name;
    std::ofstream(path, std::ios::binary) << html;
    return path;
  }

  // Shows the viewer and runs script inside its modal loop; the script closes it.
  bool Run(const std::string& address, bool browsable, const std::function<void(TResultViewer*)>& script) {
    // The timer fires only once an event loop runs, which here is the one inside ShowWebResult.
    // The captured references stay valid because Run is blocked in that call meanwhile.
    QTimer::singleShot(0, [&] {
      TResultViewer* f = nullptr;
      if (!WaitUntil([&] { return (f = OpenViewer()) != nullptr; })) {
        ADD_FAILURE() << "no viewer opened";
        return;
      }
      script(f);
      // A script that failed half-way must not leave the test waiting.
      if (f->isVisible() && QApplication::activeModalWidget() == f) {
        ADD_FAILURE() << "the script left the viewer open";
        f->done(QDialog::Rejected);
      }
    });
    // True when the viewer was accepted, false when it was abandoned.
    return ShowWebResult(address, browsable, "ok hint", "cancel hint");
  }

  std::string Root;
};

TEST_F(ResultViewerTest, FirstPageLoadsInTheLaidOutWindowAndTheCloseBoxAbandons) {
  const bool accepted = Run(Root + "/first.htm", false, [](TResultViewer* f) {
    EXPECT_TRUE(WaitForPage(f, "first"));
    EXPECT_EQ(f->windowTitle(), "Web view");
    EXPECT_TRUE(f->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(f->OkButton->text(), "OK");
    EXPECT_EQ(f->CancelButton->text(), "Cancel");
    EXPECT_EQ(f->OkButton->toolTip(), "ok hint");
    EXPECT_EQ(f->CancelButton->toolTip(), "cancel hint");
    // The title can be known before loading has finished, so the progress widgets are polled
    // instead of read once.
    EXPECT_TRUE(WaitUntil([&] { return !f->ProgressBar->isVisible() && !f->StatusLbl->isVisible(); }));
    // Closing a QDialog rejects it, which is why the call reports false.
    f->close();
  });
  EXPECT_FALSE(accepted);
}

// Enter in a field or on a link of the page is the page's (a form is
// submitted); Enter anywhere else accepts, Esc abandons wherever it is.
TEST_F(ResultViewerTest, EnterGoesToAFieldOfThePageElseAcceptsAndEscAbandons) {
  struct Case {
    const char* what;
    const char* focus;  // script that puts the page's focus somewhere
    int key;
    // When set, the page must get the key and the viewer must stay open; the script then ends it
    // with a second Enter on the OK button.
    bool toPage;
    // What the key by itself leads to. A toPage row is still accepted in the end through the OK
    // button, so the expected result is toPage || accepted: true for Enter in a field, false for
    // Esc in a field.
    bool accepted;
  } cases[] = {
      {"Enter in a field", "document.getElementById('field').focus()", Qt::Key_Return, true, false},
      {"keypad Enter in a field", "document.getElementById('field').focus()", Qt::Key_Enter, true, false},
      {"Enter on the page's text", "document.activeElement.blur()", Qt::Key_Return, false, true},
      {"Esc in a field", "document.getElementById('field').focus()", Qt::Key_Escape, false, false},
  };
  for (const auto& c : cases) {
    const bool accepted = Run(Root + "/first.htm", false, [&](TResultViewer* f) {
      ASSERT_TRUE(WaitForPage(f, "first"));
      // The listener is registered for the capture phase on the document, so it sees the key
      // before the field does. It puts the key's name into the title, where the test can wait for
      // it.
      RunJs(f, "document.addEventListener('keydown', e => { document.title = 'got ' + e.key; }, true);");
      RunJs(f, c.focus);
      PressKey(PageWidget(f), c.key);
      if (!c.toPage) {
        EXPECT_TRUE(WaitUntil([&] { return !f->isVisible(); }));
        return;
      }
      // The DOM calls both Qt::Key_Return and Qt::Key_Enter "Enter", so one title fits both rows.
      EXPECT_TRUE(WaitForPage(f, "got Enter"));
      EXPECT_TRUE(f->isVisible());
      // Outside the page Enter accepts as before.
      f->OkButton->setFocus();
      PressKey(f->OkButton, c.key);
      EXPECT_TRUE(WaitUntil([&] { return !f->isVisible(); }));
    });
    EXPECT_EQ(accepted, c.toPage || c.accepted) << c.what;
  }
}

TEST_F(ResultViewerTest, TheTitleNamesWhatThePageAnswers) {
  // Run passes no title argument, so this test queues its own script.
  QTimer::singleShot(0, [] {
    TResultViewer* f = nullptr;
    if (!WaitUntil([&] { return (f = OpenViewer()) != nullptr; })) return;
    EXPECT_EQ(f->windowTitle(), "Answer 2 of 3: alt.test.e");
    f->done(QDialog::Accepted);
  });
  EXPECT_TRUE(ShowWebResult(Root + "/first.htm", false, "", "", "Answer 2 of 3: alt.test.e"));
}

// "Register now" on a "not registered" page opens the service's sign-up
// page; other links stay refused.
TEST_F(ResultViewerTest, TheSignUpLinkOfAnAnswerPageOpensTheSignUpPage) {
  // Records both message boxes and requests to open a further viewer, so nothing modal blocks the
  // script after a click.
  TScriptedDialogs dialogs;
  ::setenv("PELLOMAR_SERVICE_HOST", "127.0.0.1:9", 1);
  // The first link is relative to the site although the page is a local file, and the second names
  // the service host in full; both have to lead to the same sign-up address. "other" has the right
  // host with a wrong path, and "elsewhere" the right path on a wrong host, so host and path must
  // both match.
  Page("refused.htm",
       "<html><head><title>refused</title></head><body><a id=signup href='/rg_enter.xp'>Register now</a>"
       "<a id=abs href='http://127.0.0.1:9/rg_enter.xp'>Register</a>"
       "<a id=other href='http://127.0.0.1:9/other.xp'>other</a><a id=elsewhere href='http://example.org/rg_enter.xp'>x</a>"
       "</body></html>");
  const struct {
    const char* link;
    bool signUp;
  } cases[] = {{"signup", true}, {"abs", true}, {"other", false}, {"elsewhere", false}};
  for (const auto& c : cases) {
    // One recorder serves all rows. It is emptied so that the size check below counts this row's
    // click alone.
    dialogs.Questions.clear();
    const bool accepted = Run(Root + "/refused.htm", false, [&](TResultViewer* f) {
      ASSERT_TRUE(WaitForPage(f, "refused"));
      RunJs(f, QString("document.getElementById('%1').click()").arg(c.link));
      EXPECT_TRUE(WaitUntil([&] { return !dialogs.Questions.empty(); }));
      EXPECT_TRUE(f->isVisible());
      f->done(QDialog::Accepted);
    });
    EXPECT_TRUE(accepted);
    ASSERT_EQ(dialogs.Questions.size(), 1u) << c.link;
    const TQuestion& q = dialogs.Questions[0];
    if (c.signUp) {
      EXPECT_EQ(q.What, TQuestion::WebResult) << c.link;
      EXPECT_EQ(q.Text, "http://127.0.0.1:9/rg_enter.xp");
      // The sign-up page is requested as browsable, the mode in which links are followed, unlike
      // the answer page it was opened from.
      EXPECT_TRUE(q.Browsable);
    } else {
      EXPECT_EQ(q.Text, kRefusal) << c.link;
    }
  }
  ::unsetenv("PELLOMAR_SERVICE_HOST");
}

TEST_F(ResultViewerTest, LaterNavigationsOfAnAnswerPageAreRefused) {
  TScriptedDialogs dialogs;
  const bool accepted = Run(Root + "/first.htm", false, [&](TResultViewer* f) {
    ASSERT_TRUE(WaitForPage(f, "first"));
    RunJs(f, "document.getElementById('link').click()");
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Questions.size() == 1; }));
    // Each try is refused again, without another box.
    RunJs(f, "location.href = 'second.htm'");
    // This wait is expected to time out. It gives a second box half a second to appear, and its
    // result is ignored because the size is checked next.
    WaitUntil([&] { return dialogs.Questions.size() > 1; }, 500);
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    for (const auto& q : dialogs.Questions) {
      EXPECT_EQ(q.Text, kRefusal);
      EXPECT_EQ(q.MsgKind, TMsgKind::Error);
      EXPECT_EQ(q.Buttons, TMsgButtons::Ok);
    }
    // Title and address still belong to the first page, so a refusal leaves the current document
    // in place.
    EXPECT_EQ(f->WebView->title(), "first");
    EXPECT_TRUE(f->WebView->url().toString().endsWith("first.htm"));
    // It opens no windows either.
    RunJs(f, "window.open('second.htm')");
    EXPECT_EQ(RunJs(f, "document.title").toString(), "first");
    EXPECT_EQ(dialogs.Questions.size(), 1u);
    PressKey(f, Qt::Key_Return);
  });
  EXPECT_TRUE(accepted);
}

// The service's redirect of the first address is part of it; a page that
// moves on by itself, even while it loads, is refused like a click.
TEST_F(ResultViewerTest, OnlyTheServersRedirectOfTheFirstAddressPasses) {
  {
    TTestServer server;
    TScriptedDialogs dialogs;
    // The viewer is not browsable here, so reaching "second" without a recorded question shows
    // that the redirect was not taken for a navigation by the page.
    Run(server.Url("/redirect"), false, [&](TResultViewer* f) {
      EXPECT_TRUE(WaitForPage(f, "second"));
      PressKey(f, Qt::Key_Escape);
    });
    EXPECT_TRUE(dialogs.Questions.empty());
  }
  struct Case {
    const char* name;
    const char* head;
  } cases[] = {
      {"script.htm", "<script>location.href = 'second.htm';</script>"},
      {"refresh.htm", "<meta http-equiv=refresh content='0; url=second.htm'>"},
  };
  for (const auto& c : cases) {
    TScriptedDialogs dialogs;
    const std::string page =
        Page(c.name, std::string("<html><head><title>mover</title>") + c.head + "</head><body>mover</body></html>");
    Run(page, false, [&](TResultViewer* f) {
      EXPECT_TRUE(WaitUntil([&] { return dialogs.Questions.size() == 1; })) << c.name;
      // The refused move must not abort the load in progress, so the page's own title still has to
      // arrive.
      EXPECT_TRUE(WaitForPage(f, "mover")) << c.name;
      PressKey(f, Qt::Key_Escape);
    });
  }
}

TEST_F(ResultViewerTest, ABrowsablePageFollowsLinks) {
  // The link is '/second', which resolves only against a server's origin, so the page cannot come
  // from a file.
  TTestServer server;
  TScriptedDialogs dialogs;
  const bool accepted = Run(server.Url("/first"), true, [&](TResultViewer* f) {
    ASSERT_TRUE(WaitForPage(f, "first"));
    RunJs(f, "document.getElementById('link').click()");
    EXPECT_TRUE(WaitForPage(f, "second"));
    EXPECT_TRUE(dialogs.Questions.empty());
    PressKey(f, Qt::Key_Escape);
  });
  EXPECT_FALSE(accepted);
}

TEST_F(ResultViewerTest, KeysTakenWhileTheRefusalBoxIsOpenCloseTheViewerAfterIt) {
  // The real message box is needed here, because a recorded question would never run the nested
  // modal loop this test is about.
  const TQtDialogsScope realBox;
  struct Case {
    int key;
    bool accepted;
  } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
  for (const auto& c : cases) {
    const bool accepted = Run(Root + "/first.htm", false, [&](TResultViewer* f) {
      ASSERT_TRUE(WaitForPage(f, "first"));
      // The box runs its own modal loop; act on it from inside that loop.
      bool handled = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer keeps firing every 20 ms, before the box exists and possibly after it was
        // handled. The flag makes the sequence run once.
        if (!box || handled) return;
        handled = true;
        EXPECT_EQ(box->text(), kRefusal);
        // The same key goes to the box and to the page, and neither window may close yet. PressKey
        // is synchronous, so the visibility checks that follow already see its effect. Only after
        // the click on OK may the key end the viewer, Return as accepted and Escape as rejected.
        PressKey(box, c.key);
        PressKey(PageWidget(f), c.key);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(f->isVisible());
        box->button(QMessageBox::Ok)->click();
      });
      poll.start(20);
      RunJs(f, "document.getElementById('link').click()");
      // No further key is sent here, so only the one taken during the box can have closed the
      // viewer.
      EXPECT_TRUE(WaitUntil([&] { return !f->isVisible(); }));
      EXPECT_TRUE(handled);
    });
    EXPECT_EQ(accepted, c.accepted) << c.key;
  }
}

TEST_F(ResultViewerTest, AViewerOpenedFromAnotherHandsTheKeysBackWhenItCloses) {
  const bool outer = Run(Root + "/first.htm", false, [&](TResultViewer* a) {
    ASSERT_TRUE(WaitForPage(a, "first"));
    // Queued before the inner ShowWebResult call, which blocks, so it runs inside the inner
    // viewer's loop.
    QTimer::singleShot(0, [&] {
      TResultViewer* b = nullptr;
      // Two viewers are open at this point, so the search explicitly leaves out the outer one.
      WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* f = qobject_cast<TResultViewer*>(w); f && f != a && f->isVisible()) b = f;
        return b != nullptr;
      });
      // ADD_FAILURE() yields void, which is why it can be returned from this lambda.
      if (!b) return ADD_FAILURE() << "no inner viewer";
      EXPECT_TRUE(WaitForPage(b, "second"));
      PressKey(PageWidget(b), Qt::Key_Return);
      // If the key did not work, rejecting the inner viewer turns a hang into a failed expectation
      // on the inner call.
      if (!WaitUntil([&] { return !b->isVisible(); })) b->done(QDialog::Rejected);
    });
    EXPECT_TRUE(ShowWebResult(Root + "/second.htm", false, "", ""));
    // The outer viewer has to react to keys again after the inner one has closed. Escape gives it
    // false although the inner viewer had just returned true.
    PressKey(PageWidget(a), Qt::Key_Escape);
  });
  EXPECT_FALSE(outer);
}


// A hostile answer page, and a hostile service page with a service worker,
// try every way out to a listener; nothing reaches it.
TEST_F(ResultViewerTest, APageReachesNothingButItsOwnFileOrTheServicesOrigin) {
  TCountingListener listener;
  const std::string body = ReachOut(listener.Port());
  const std::string answer = Page("hostile.htm", "<html><head><title>hostile</title></head><body>" + body + "</body></html>");
  const std::string site = Root + "/site";
  fs::create_directories(site);
  std::ofstream(site + "/sign-up.html") << "<html><head><title>hostile</title></head><body>" + body + "</body></html>";
  // The served page registers this script by its relative name. Its install handler tries the
  // listener from the worker, outside any page. Browsers allow service workers on loopback HTTP
  // but not for file pages, so this attempt belongs to the second round.
  std::ofstream(site + "/sw.js") << "self.addEventListener('install', () => { fetch('http://127.0.0.1:" +
                                        std::to_string(listener.Port()) + "/sw').catch(() => {}); });";
  TPythonServer service(site);
  ASSERT_GT(service.Port(), 0) << "python3 -m http.server did not start";
  for (const auto& [address, browsable] : {std::pair{answer, false}, std::pair{service.Url("/sign-up.html"), true}}) {
    SCOPED_TRACE(address);
    TScriptedDialogs dialogs;
    Run(address, browsable, [&](TResultViewer* f) {
      // The page leaves itself right after the title, so the title may be
      // gone again by the time a poll would read it.
      bool tried = f->WebView->title() == "tried";
      QObject::connect(f->WebView, &QWebEngineView::titleChanged, f, [&](const QString& t) { tried |= t == "tried"; });
      EXPECT_TRUE(WaitUntil([&] { return tried; }, 60000));
      // The condition never holds, so this is a one-second wait with the event loop running. It
      // gives the download and the popup, tried only after the title was set, time to reach the
      // listener.
      WaitUntil([] { return false; }, 1000);
      PressKey(PageWidget(f), Qt::Key_Escape);
    });
    // TCP covers the HTTP, WebSocket and TURN attempts, UDP the STUN ones. The counts are not
    // reset between rounds, so a late hit from the first would still show in the second.
    EXPECT_EQ(listener.Tcp(), 0);
    EXPECT_EQ(listener.Udp(), 0);
  }
}

// A page cannot hold the user: a page that moves on every 50 ms gets one
// box, its alerts and questions none (their text is on the status line), it
// opens no windows, and Esc and Cancel still end the viewer.
TEST_F(ResultViewerTest, APageCannotTrapTheUser) {
  // Three timers compete with each other, and the beforeunload handler asks to stay. The random
  // query gives each attempted move a different address.
  const std::string trap = Page("trap.htm",
                                "<html><head><title>trap</title><script>"
                                "window.onbeforeunload = e => { e.preventDefault(); return 'stay'; };"
                                "setInterval(() => location.href = 'second.htm?' + Math.random(), 50);"
                                "setInterval(() => { alert('alert'); confirm('confirm?'); prompt('prompt?'); }, 20);"
                                "setInterval(() => window.open('second.htm'), 50);"
                                "</script></head><body><input id=field autofocus></body></html>");
  for (const bool viaCancel : {false, true}) {
    TScriptedDialogs dialogs;
    const bool accepted = Run(trap, false, [&](TResultViewer* f) {
      ASSERT_TRUE(WaitForPage(f, "trap"));
      RunJs(f, "document.getElementById('field').focus()");
      bool boxSeen = false;
      // The condition only samples and never succeeds, so it watches for the full two seconds and
      // keeps a box in mind even if it has closed again.
      WaitUntil([&] {
        boxSeen = boxSeen || qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        return false;
      }, 2000);
      EXPECT_FALSE(boxSeen) << "a page's dialog became a modal box";
      // At one attempt every 50 ms, those two seconds hold room for about 40 moves, yet only the
      // first may have raised a question.
      EXPECT_EQ(dialogs.Questions.size(), 1u);
      EXPECT_EQ(f->WebView->title(), "trap");
      // The page overwrites the message with each dialog it tries, so any of the three texts will
      // do.
      EXPECT_TRUE(WaitUntil([&] {
        const QString note = f->StatusBar->currentMessage();
        return note == "alert" || note == "confirm?" || note == "prompt?";
      }));
      if (viaCancel) f->CancelButton->click();
      else PressKey(PageWidget(f), Qt::Key_Escape);
      // Closing must not wait for the page's beforeunload handler, hence the short limit.
      EXPECT_TRUE(WaitUntil([&] { return !f->isVisible(); }, 2000));
    });
    EXPECT_FALSE(accepted);
    ASSERT_GE(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Questions[0].Text, kRefusal);
  }
}

TEST_F(ResultViewerTest, ALocalPageCannotReadOtherLocalFiles) {
  Page("secret.txt", "secret");
  // Two probes run. The synchronous request has its outcome before the script ends, while the
  // fetch settles later. Each leaves 'read:' plus the text, or 'blocked', on the window object.
  const std::string probe = Page("probe.htm",
                                 "<html><head><title>probe</title></head><body><script>"
                                 "var x = new XMLHttpRequest();"
                                 "try { x.open('GET', 'file://" + Root + "/secret.txt', false); x.send();"
                                 "  window.xhr = 'read:' + x.responseText; } catch (e) { window.xhr = 'blocked'; }"
                                 "fetch('file://" + Root + "/secret.txt').then(r => r.text())"
                                 "  .then(t => window.fetched = 'read:' + t, () => window.fetched = 'blocked');"
                                 "</script></body></html>");
  Run(probe, false, [](TResultViewer* f) {
    ASSERT_TRUE(WaitForPage(f, "probe"));
    // Until the fetch settles the variable is undefined, so its type tells when there is a result.
    // By then the synchronous request is long finished.
    ASSERT_TRUE(WaitUntil([&] { return RunJs(f, "typeof window.fetched").toString() == "string"; }));
    // A synchronous request may fail by throwing or by giving an empty text, so this rules out
    // only the secret itself.
    EXPECT_NE(RunJs(f, "window.xhr").toString(), "read:secret");
    EXPECT_EQ(RunJs(f, "window.fetched").toString(), "blocked");
    PressKey(f, Qt::Key_Escape);
  });
}

TEST_F(ResultViewerTest, ServerPagesShareTheProgramCookieJar) {
  TTestServer server;
  // What the network layer stored earlier reaches the page.
  TCookie earlier;
  earlier.Domain = "127.0.0.1";
  earlier.Name = "EARLIER";
  earlier.Value = "kept";
  // An expiry in the future makes this a lasting cookie, which is why it is expected in the jar's
  // file at the end.
  earlier.Expires = std::time(nullptr) + 3600;
  ASSERT_TRUE(StoreCookie(earlier));

  const bool accepted = Run(server.Url("/page"), false, [&](TResultViewer* f) {
    EXPECT_TRUE(WaitForPage(f, "served"));
    // The cookie was set by /page with Path=/, so the jar has to offer it for a different path on
    // the host too. It is polled because the page's title says nothing about when the cookie
    // reaches the jar.
    EXPECT_TRUE(WaitUntil([&] { return JarHasCookie(server.Url("/post.xp"), "CVREG"); }));
    // What a page deletes leaves the jar; a cookie without an expiry lasts
    // the run only and never reaches the file.
    RunJs(f, "document.cookie = 'GONE=1; Max-Age=3600; Path=/'; document.cookie = 'SESSION=1; Path=/'; 1");
    EXPECT_TRUE(WaitUntil([&] { return JarHasCookie(server.Url("/"), "GONE") && JarHasCookie(server.Url("/"), "SESSION"); }));
    // Max-Age=0 deletes a cookie, provided that name and path match those it was set with.
    RunJs(f, "document.cookie = 'GONE=; Max-Age=0; Path=/'; 1");
    EXPECT_TRUE(WaitUntil([&] { return !JarHasCookie(server.Url("/"), "GONE"); }));
    PressKey(f, Qt::Key_Return);
  });
  EXPECT_TRUE(accepted);
  std::ifstream file(CookieJarPath());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("SESSION"), std::string::npos) << text;
  EXPECT_NE(text.find("EARLIER"), std::string::npos) << text;
  // The header recorded by /page shows that the cookie stored before the viewer opened went out
  // with the request.
  EXPECT_NE(server.SeenCookies().find("EARLIER=kept"), std::string::npos) << server.SeenCookies();
  bool found = false;
  for (const auto& c : ReadCookieJar()) {
    if (c.Name != "CVREG") continue;
    found = true;
    EXPECT_EQ(c.Value, "fresh");
    EXPECT_EQ(c.Domain, "127.0.0.1");
    // The Set-Cookie header has no Domain attribute, so the cookie belongs to that exact host. Its
    // Max-Age of 3600 has become an absolute time that must still lie ahead.
    EXPECT_FALSE(c.IncludeSubdomains);
    EXPECT_TRUE(c.HttpOnly);
    EXPECT_GT(c.Expires, std::time(nullptr));
  }
  // Without this flag a jar lacking the cookie would pass, because the loop would have checked
  // nothing.
  EXPECT_TRUE(found);
  EXPECT_TRUE(JarHasCookie(server.Url("/"), "EARLIER"));
}

TEST_F(ResultViewerTest, TheDialogSeamOpensTheViewer) {
  // Has to come before the Dialogs() call below, which is expected to end in the real viewer.
  InstallWebResultViewer();
  QTimer::singleShot(0, [] {
    TResultViewer* f = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (f = OpenViewer()) != nullptr; }));
    EXPECT_EQ(f->OkButton->toolTip(), "Close window and continue");
    PressKey(f, Qt::Key_Return);
  });
  EXPECT_TRUE(Dialogs().ShowWebResult(Root + "/first.htm", true, "Close window and continue",
                                      "Close window and exit the program"));
}

TEST_F(ResultViewerTest, AnAddressThatCannotBeOpenedRaises) {
  EXPECT_THROW(ShowWebResult("not an address", false, "", ""), Exception);
  // The failed call must not leave a viewer behind.
  EXPECT_EQ(OpenViewer(), nullptr);
}

TEST(PageProgressTest, BarAndLabelShowOnlyWhileLoading) {
  // Made here without the loader, so the program's table is handed over as it would.
  ASSERT_NE(PellomarResultViewerModule(&WebResultProgram()), nullptr);
  // The viewer is never shown, so the checks use isVisibleTo(&f), which tells whether a child
  // would be visible if its parent were. isVisible() would be false throughout.
  TResultViewer f;
  struct Case {
    int progress, progressMax;
    // True only strictly between the ends. A zero maximum, a negative progress and a progress at
    // or beyond the maximum all hide both widgets.
    bool shown;
    // The percentage rounded to the nearest whole number: 2 of 3 is 66.7 and gives 67, 1 of 200 is
    // 0.5 and gives 1. It is compared only in rows where the bar is shown.
    int position;
  } cases[] = {
      {0, 0, false, 0},    {-5, 100, false, 0}, {50, 100, true, 50}, {1, 3, true, 33},
      {2, 3, true, 67},    {1, 200, true, 1},   {100, 100, false, 100}, {150, 100, false, 100},
  };
  for (const auto& c : cases) {
    // Each row starts from a page 10 percent loaded, so it cannot pass on what the previous row
    // left behind.
    f.SetPageProgress(10);
    f.WebBrowser_V11ProgressChange(c.progress, c.progressMax);
    EXPECT_EQ(f.ProgressBar->isVisibleTo(&f), c.shown) << c.progress << "/" << c.progressMax;
    EXPECT_EQ(f.StatusLbl->isVisibleTo(&f), c.shown) << c.progress << "/" << c.progressMax;
    if (c.shown) {
      EXPECT_EQ(f.ProgressBar->value(), c.position);
    }
  }
  f.SetPageProgress(40);
  f.WebBrowser_V11StatusTextChange("http://host/page");
  EXPECT_EQ(f.StatusLbl->text(), "http://host/page");
  EXPECT_TRUE(f.StatusLbl->isVisibleTo(&f));
  f.WebViewDownloadComplete();
  EXPECT_FALSE(f.ProgressBar->isVisibleTo(&f));
  EXPECT_FALSE(f.StatusLbl->isVisibleTo(&f));
  // Once loading is over, a status text such as a hovered link must not bring the label back.
  f.WebBrowser_V11StatusTextChange("link under the mouse");
  EXPECT_FALSE(f.StatusLbl->isVisibleTo(&f));
}

}  // namespace
