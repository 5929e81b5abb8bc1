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
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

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

const char kRefusal[] = "Please, use OK and Cancel buttons below!";


// Where the page's keys go: the engine's own child widget.
QWidget* PageWidget(TResultViewer* f) {
  QWidget* proxy = f->WebView->focusProxy();
  return proxy ? proxy : f->WebView;
}

void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// The service side in-process, on a free loopback port.
class TTestServer {
public:
  TTestServer() {
    FServer.Get("/first", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>first</title></head><body><a id=link href='/second'>next</a></body></html>",
                      "text/html");
    });
    FServer.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/second"); });
    FServer.Get("/second", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>second</title></head><body>second</body></html>", "text/html");
    });
    FServer.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(FMutex);
        FSeenCookies = req.get_header_value("Cookie");
      }
      res.set_header("Set-Cookie", "CVREG=fresh; Path=/; Max-Age=3600; HttpOnly");
      res.set_content("<html><head><title>served</title></head><body>ok</body></html>", "text/html");
    });
    // The browser keeps connections open; closing each lets stop() return at once.
    FServer.set_keep_alive_max_count(1);
    FServer.set_socket_options(ExclusiveListenSocket);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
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

class ResultViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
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

  std::string Page(const std::string& name, const std::string& html) {
    const std::string path = Root + "/" + name;
    std::ofstream(path, std::ios::binary) << html;
    return path;
  }

  // Shows the viewer and runs script inside its modal loop; the script closes it.
  bool Run(const std::string& address, bool browsable, const std::function<void(TResultViewer*)>& script) {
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
    EXPECT_TRUE(WaitUntil([&] { return !f->ProgressBar->isVisible() && !f->StatusLbl->isVisible(); }));
    f->close();
  });
  EXPECT_FALSE(accepted);
}

TEST_F(ResultViewerTest, EnterAndEscInsideThePageCloseTheWindow) {
  struct Case {
    int key;
    bool accepted;
  } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Escape, false}};
  for (const auto& c : cases) {
    const bool accepted = Run(Root + "/first.htm", false, [&](TResultViewer* f) {
      ASSERT_TRUE(WaitForPage(f, "first"));
      RunJs(f, "document.getElementById('field').focus()");
      PressKey(PageWidget(f), c.key);
    });
    EXPECT_EQ(accepted, c.accepted) << c.key;
  }
}

TEST_F(ResultViewerTest, LaterNavigationsOfAnAnswerPageAreRefused) {
  TScriptedDialogs dialogs;
  const bool accepted = Run(Root + "/first.htm", false, [&](TResultViewer* f) {
    ASSERT_TRUE(WaitForPage(f, "first"));
    RunJs(f, "document.getElementById('link').click()");
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Questions.size() == 1; }));
    // Each try is refused again.
    RunJs(f, "location.href = 'second.htm'");
    ASSERT_TRUE(WaitUntil([&] { return dialogs.Questions.size() == 2; }));
    for (const auto& q : dialogs.Questions) {
      EXPECT_EQ(q.Text, kRefusal);
      EXPECT_EQ(q.MsgKind, TMsgKind::Error);
      EXPECT_EQ(q.Buttons, TMsgButtons::Ok);
    }
    EXPECT_EQ(f->WebView->title(), "first");
    EXPECT_TRUE(f->WebView->url().toString().endsWith("first.htm"));
    // It opens no windows either.
    RunJs(f, "window.open('second.htm')");
    EXPECT_EQ(RunJs(f, "document.title").toString(), "first");
    EXPECT_EQ(dialogs.Questions.size(), 2u);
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
      EXPECT_TRUE(WaitForPage(f, "mover")) << c.name;
      PressKey(f, Qt::Key_Escape);
    });
  }
}

TEST_F(ResultViewerTest, ABrowsablePageFollowsLinks) {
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
        if (!box || handled) return;
        handled = true;
        EXPECT_EQ(box->text(), kRefusal);
        PressKey(box, c.key);
        PressKey(PageWidget(f), c.key);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(f->isVisible());
        box->button(QMessageBox::Ok)->click();
      });
      poll.start(20);
      RunJs(f, "document.getElementById('link').click()");
      EXPECT_TRUE(WaitUntil([&] { return !f->isVisible(); }));
      EXPECT_TRUE(handled);
    });
    EXPECT_EQ(accepted, c.accepted) << c.key;
  }
}

TEST_F(ResultViewerTest, AViewerOpenedFromAnotherHandsTheKeysBackWhenItCloses) {
  const bool outer = Run(Root + "/first.htm", false, [&](TResultViewer* a) {
    ASSERT_TRUE(WaitForPage(a, "first"));
    QTimer::singleShot(0, [&] {
      TResultViewer* b = nullptr;
      WaitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* f = qobject_cast<TResultViewer*>(w); f && f != a && f->isVisible()) b = f;
        return b != nullptr;
      });
      if (!b) return ADD_FAILURE() << "no inner viewer";
      EXPECT_TRUE(WaitForPage(b, "second"));
      PressKey(PageWidget(b), Qt::Key_Return);
      if (b->isVisible()) b->done(QDialog::Rejected);
    });
    EXPECT_TRUE(ShowWebResult(Root + "/second.htm", false, "", ""));
    PressKey(PageWidget(a), Qt::Key_Escape);
  });
  EXPECT_FALSE(outer);
}

TEST_F(ResultViewerTest, ALocalPageCannotReadOtherLocalFiles) {
  Page("secret.txt", "secret");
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
    ASSERT_TRUE(WaitUntil([&] { return RunJs(f, "typeof window.fetched").toString() == "string"; }));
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
  earlier.Expires = std::time(nullptr) + 3600;
  ASSERT_TRUE(StoreCookie(earlier));

  const bool accepted = Run(server.Url("/page"), false, [&](TResultViewer* f) {
    EXPECT_TRUE(WaitForPage(f, "served"));
    EXPECT_TRUE(WaitUntil([&] { return JarHasCookie(server.Url("/post.xp"), "CVREG"); }));
    // What a page deletes leaves the jar; a cookie without an expiry lasts
    // the run only and never reaches the file.
    RunJs(f, "document.cookie = 'GONE=1; Max-Age=3600; Path=/'; document.cookie = 'SESSION=1; Path=/'; 1");
    EXPECT_TRUE(WaitUntil([&] { return JarHasCookie(server.Url("/"), "GONE") && JarHasCookie(server.Url("/"), "SESSION"); }));
    RunJs(f, "document.cookie = 'GONE=; Max-Age=0; Path=/'; 1");
    EXPECT_TRUE(WaitUntil([&] { return !JarHasCookie(server.Url("/"), "GONE"); }));
    PressKey(f, Qt::Key_Return);
  });
  EXPECT_TRUE(accepted);
  std::ifstream file(CookieJarPath());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("SESSION"), std::string::npos) << text;
  EXPECT_NE(text.find("EARLIER"), std::string::npos) << text;
  EXPECT_NE(server.SeenCookies().find("EARLIER=kept"), std::string::npos) << server.SeenCookies();
  bool found = false;
  for (const auto& c : ReadCookieJar()) {
    if (c.Name != "CVREG") continue;
    found = true;
    EXPECT_EQ(c.Value, "fresh");
    EXPECT_EQ(c.Domain, "127.0.0.1");
    EXPECT_FALSE(c.IncludeSubdomains);
    EXPECT_TRUE(c.HttpOnly);
    EXPECT_GT(c.Expires, std::time(nullptr));
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(JarHasCookie(server.Url("/"), "EARLIER"));
}

TEST_F(ResultViewerTest, TheDialogSeamOpensTheViewer) {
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
  EXPECT_EQ(OpenViewer(), nullptr);
}

TEST(PageProgressTest, BarAndLabelShowOnlyWhileLoading) {
  // Made here without the loader, so the program's table is handed over as it would.
  ASSERT_NE(PellomarResultViewerModule(&WebResultProgram()), nullptr);
  TResultViewer f;
  struct Case {
    int progress, progressMax;
    bool shown;
    int position;
  } cases[] = {
      {0, 0, false, 0},    {-5, 100, false, 0}, {50, 100, true, 50}, {1, 3, true, 33},
      {2, 3, true, 67},    {1, 200, true, 1},   {100, 100, false, 100}, {150, 100, false, 100},
  };
  for (const auto& c : cases) {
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
  f.WebBrowser_V11StatusTextChange("link under the mouse");
  EXPECT_FALSE(f.StatusLbl->isVisibleTo(&f));
}

}  // namespace
