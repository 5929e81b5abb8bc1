// The composer's placement on a real X server with a window manager that frames
// windows: the frame is known only once the window is on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWebEngineView>
#include <QElapsedTimer>
#include <QProcess>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"
#include "support/Application.h"
#include "tests/kit/ChildProcess.h"
#include "tests/kit/EventWait.h"
#include "tests/kit/Registered.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "transport/viewer/ResultViewer.h"
#include "transport/viewer/WebResult.h"

void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }

namespace {

constexpr const char* kChildFlag = "PELLOMAR_X11_CHILD";

// The parent: a virtual X server with a window manager; the checks run in a
// child of this test program on that display.
TEST(X11Placement, WindowsOnARealWindowManager) {
  if (std::getenv(kChildFlag)) GTEST_SKIP() << "the child runs the checks";
  if (FindProgram("Xvfb").empty() || FindProgram("openbox").empty()) GTEST_SKIP() << "needs Xvfb and openbox";
  const TVirtualDisplay x;
  ASSERT_FALSE(x.Display.empty()) << "Xvfb did not start";
  const std::string self = SelfExecutable();
  ASSERT_FALSE(self.empty());
  std::vector<std::string> env = {x.Display, "QT_QPA_PLATFORM=xcb", std::string(kChildFlag) + "=1"};
#ifdef PELLOMAR_SANITIZED
  // The GL driver that Qt loads for X is unloaded before the leak check runs,
  // which then cannot tell its leftovers from ours; the other checks stay.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  TChildProcess child(self, {"--gtest_filter=X11PlacementChild.*"}, env, TChildProcess::TOutput::Shared);
  EXPECT_EQ(child.Wait(), 0) << "the checks on the X server failed (output above)";
}

class X11PlacementChild : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv(kChildFlag)) GTEST_SKIP() << "runs under the parent's X server";
    // The program's own store, in the test run's home.
    AppIni().SetAppKey("\\Tavimere Software\\Pellomar\\1.0");
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    C = x11->connection();
    Root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    Extents = Atom("_NET_FRAME_EXTENTS");
    // The window manager is up once it announces itself on the root window.
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    ASSERT_TRUE(WaitUntil([&] { return Property(Root, check, XCB_ATOM_WINDOW).size() == 1; }, 10000))
        << "no window manager";
  }

  xcb_atom_t Atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::vector<std::uint32_t> Property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(C, xcb_get_property(C, 0, w, name, type, 0, 64), nullptr), &std::free);
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<std::uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
  }

  // The frame as the X server has it: the client's place on the root window
  // grown by the extents the window manager published.
  QRect ServerFrame(const QWidget& w) {
    const auto win = static_cast<xcb_window_t>(w.internalWinId());
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(C, xcb_translate_coordinates(C, win, Root, 0, 0), nullptr), &std::free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
        xcb_get_geometry_reply(C, xcb_get_geometry(C, win), nullptr), &std::free);
    const std::vector<std::uint32_t> e = Property(win, Extents, XCB_ATOM_CARDINAL);
    if (!at || !g || e.size() != 4) return {};
    const int l = static_cast<int>(e[0]), r = static_cast<int>(e[1]), t = static_cast<int>(e[2]),
              b = static_cast<int>(e[3]);
    return QRect(at->dst_x - l, at->dst_y - t, g->width + l + r, g->height + t + b);
  }

  std::string Utf8Property(const QWidget& w, const char* name) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(
            C, xcb_get_property(C, 0, static_cast<xcb_window_t>(w.internalWinId()), Atom(name), Atom("UTF8_STRING"), 0, 256),
            nullptr),
        &std::free);
    if (!r) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  }

  QRect Stored() {
    return QRect(AppIni().ReadInteger("Last", "Form1.Left", -1), AppIni().ReadInteger("Last", "Form1.Top", -1),
                 AppIni().ReadInteger("Last", "Form1.Width", -1), AppIni().ReadInteger("Last", "Form1.Height", -1));
  }

  // Whether the server shows the window: it and its frame are mapped.
  bool Viewable(const QWidget& w) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
        xcb_get_window_attributes_reply(
            C, xcb_get_window_attributes(C, static_cast<xcb_window_t>(w.internalWinId())), nullptr),
        &std::free);
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // Shows a composer and answers the frame the server had at the first expose
  // that the user could see. Qt also sends exposes while the window manager is
  // still framing the window (an unexposing one, one on the client's map
  // notify); the frame is then at the manager's start place and not on screen.
  QRect Open(TComposerWindow& form) {
    QRect first;
    struct TFirstExpose : QObject {
      std::function<bool()> Seen;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose && Seen && Seen()) Seen = nullptr;
        return false;
      }
    } watch;
    form.winId();
    form.windowHandle()->installEventFilter(&watch);
    watch.Seen = [&] {
      if (!Viewable(form)) return false;
      first = ServerFrame(form);
      return true;
    };
    form.show();
    EXPECT_TRUE(WaitUntil([&] { return form.testAttribute(Qt::WA_Mapped) && !first.isNull(); }, 5000));
    Settle(300);
    return first;
  }

  xcb_connection_t* C = nullptr;
  xcb_window_t Root = 0;
  xcb_atom_t Extents = XCB_ATOM_NONE;
};

TEST_F(X11PlacementChild, ReopensWhereItWasClosed) {
  // Window captions stay as set; the program's title is for its message boxes.
  Application()->SetTitle("Pellomar");
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  QRect closed;
  {
    TComposerWindow form;
    const QRect first = Open(form);
    const QRect frame = ServerFrame(form);
    ASSERT_FALSE(frame.isNull());
    ASSERT_NE(frame.size(), form.size()) << "the window manager added no frame";
    EXPECT_EQ(first, frame) << "the window moved after it appeared";
    EXPECT_EQ(frame.size(), QSize(520, 420)) << "the layout's size is the frame's";
    EXPECT_EQ(frame.topLeft(), QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2))
        << "the frame is not centred";
    EXPECT_EQ(form.frameGeometry(), frame);
    EXPECT_EQ(Utf8Property(form, "_NET_WM_NAME"), "Pellomar!");

    // The user moves and sizes the window, through the window manager.
    const auto win = static_cast<xcb_window_t>(form.internalWinId());
    const std::uint32_t values[] = {200, 150, 600, 380};
    xcb_configure_window(C, win,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(C);
    ASSERT_TRUE(WaitUntil([&] { return form.size() == QSize(600, 380) && ServerFrame(form) != frame; }, 5000));
    Settle(200);
    closed = ServerFrame(form);
    form.close();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(Stored(), closed) << "the stored bounds are not the frame";

  for (int run = 2; run <= 3; ++run) {
    TComposerWindow form;
    const QRect first = Open(form);
    EXPECT_EQ(first, closed) << "run " << run << " appeared elsewhere";
    EXPECT_EQ(ServerFrame(form), closed) << "run " << run;
    form.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Stored(), closed) << "run " << run << " stored other bounds";
  }
}

// Another program takes the focus and the user comes back with Alt+Tab: the
// hints kept working meanwhile, and the restored Organization is not selected.
TEST_F(X11PlacementChild, SwitchingToAnotherProgramAndBack) {
  const std::string xdotool = FindProgram("xdotool"), xmessage = FindProgram("xmessage");
  if (xdotool.empty() || xmessage.empty()) GTEST_SKIP() << "needs xdotool and xmessage";
  const auto run = [&](const QStringList& args) {
    return QProcess::execute(QString::fromStdString(xdotool), args) == 0;
  };
  const auto press = [&](const char* keys) { ASSERT_TRUE(run({"key", "--clearmodifiers", keys})); };
  const auto pointAt = [&](const QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    ASSERT_TRUE(run({"mousemove", QString::number(p.x()), QString::number(p.y())}));
  };
  TComposerWindow form;
  Open(form);
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &form; }, 5000));
  form.Senders().SetFromHistory({"bob@x.org"});
  form.Senders().SenderProfiles.SetValue("O:bob@x.org", "Acme Ltd");
  // The user chooses the address from the list and puts the caret into the
  // restored Organization without editing it.
  press("Down");
  ASSERT_TRUE(WaitUntil([&] { return Controls(form).OrgEdit->Text() == "Acme Ltd"; }, 3000));
  pointAt(Controls(form).OrgEdit);
  ASSERT_TRUE(run({"click", "1"}));
  ASSERT_TRUE(WaitUntil([&] { return Controls(form).OrgEdit->hasSelectedText(); }, 3000)) << "a click selects the untouched text";
  press("End");
  ASSERT_TRUE(WaitUntil([&] { return !Controls(form).OrgEdit->hasSelectedText(); }, 3000));

  TChildProcess other(xmessage, {"-geometry", "+0+0", "another program"}, {}, TChildProcess::TOutput::Dropped);
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == nullptr; }, 5000)) << "the other program has no focus";
  pointAt(Controls(form).SendBtn);
  EXPECT_TRUE(WaitUntil([&] { return Controls(form).StatusBar->PanelText(2) == "Send a message to Corvalen!"; }, 3000))
      << "no hint while another program has the focus: '" << Controls(form).StatusBar->PanelText(2) << "'";

  press("alt+Tab");
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &form; }, 5000)) << "Alt+Tab did not come back";
  Settle(200);
  EXPECT_EQ(QApplication::focusWidget(), Controls(form).OrgEdit);
  EXPECT_FALSE(Controls(form).OrgEdit->hasSelectedText()) << "coming back selected the restored value";
  if (const char* shots = std::getenv("PELLOMAR_SCREENSHOT_DIR"))
    QProcess::execute(QStringLiteral("import"), {"-window", "root", QString::fromLocal8Bit(shots) + "/alt-tab.png"});
  press("x");
  EXPECT_TRUE(WaitUntil([&] { return Controls(form).OrgEdit->Text() == "Acme Ltdx"; }, 3000)) << Controls(form).OrgEdit->Text();
  form.Senders().SetFromHistory({});
  form.SetModified(false);  // nothing to save
  form.close();
}

// The result viewer opens maximized; its first page must not undo that.
TEST_F(X11PlacementChild, ResultViewerStaysMaximized) {
  const std::string page = std::string(std::getenv("HOME")) + "/answer.htm";
  {
    std::FILE* f = std::fopen(page.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<html><body><h1>Answer</h1></body></html>", f);
    std::fclose(f);
  }
  const xcb_atom_t state = Atom("_NET_WM_STATE");
  const xcb_atom_t vert = Atom("_NET_WM_STATE_MAXIMIZED_VERT"), horz = Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  bool maximized = false;
  QTimer::singleShot(0, [&] {
    TResultViewer* form = nullptr;
    WaitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TResultViewer*>(w); f && f->isVisible()) form = f;
      return form != nullptr;
    }, 5000);
    if (!form) return;
    // The page may have finished before this ran; wait for the engine to settle either way.
    bool loaded = false;
    QObject::connect(form->WebView, &QWebEngineView::loadFinished, form, [&] { loaded = true; });
    WaitUntil([&] { return loaded; }, 3000);
    Settle(1000);
    const std::vector<std::uint32_t> s =
        Property(static_cast<xcb_window_t>(form->internalWinId()), state, XCB_ATOM_ATOM);
    maximized = std::find(s.begin(), s.end(), vert) != s.end() && std::find(s.begin(), s.end(), horz) != s.end();
    form->reject();
  });
  ShowWebResult(page, false, "ok", "cancel");
  EXPECT_TRUE(maximized) << "the window manager does not hold the viewer maximized";
}

}  // namespace
