#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BuildConfig.h"
#include "tests/kit/ScriptedDialogs.h"
#include "support/Controls.h"
#include "support/DialogSeam.h"
#include "support/InfoLinks.h"
#include "support/LinkLabel.h"
#include "support/HandCursor.h"

namespace {

// Records what would have been opened, and whether the busy cursor was up meanwhile.
struct TFakeShell {
  bool Succeeds = true;
  bool Throws = false;
  std::vector<std::string> Opened;
  std::vector<bool> BusyMeanwhile;
  TFakeShell() {
    SetShellOpener([this](const std::string& target) {
      Opened.push_back(target);
      BusyMeanwhile.push_back(ScreenCursor() == crHourGlass);
      if (Throws) throw std::runtime_error("shell gone");
      return Succeeds;
    });
  }
  ~TFakeShell() { SetShellOpener(nullptr); }
};

void Release(QWidget* w, Qt::MouseButton button, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

// A shown window holding one link to `url`.
TURLLabel* LinkIn(QWidget& window, const std::string& url) {
  auto* label = new TURLLabel(&window);
  label->setText(QStringLiteral("a link"));
  label->URL = url;
  label->adjustSize();
  window.show();
  return label;
}

}  // namespace

TEST(LinkLabel, LooksLikeALink) {
  TURLLabel label;
  EXPECT_TRUE(label.font().underline());
  EXPECT_FALSE(label.font().bold());
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(label.Cursor(), URLHandCursor());
  EXPECT_EQ(label.cursor().hotSpot(), QPoint(5, 0));
}

TEST(LinkLabel, ClickOpensOrReportsFailure) {
  TFakeShell shell;
  TURLLabel label;
  int clicks = 0, failures = 0;
  label.OnClick = [&](TURLLabel*) { ++clicks; };

  label.Click();  // empty URL: OnClick only
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(shell.Opened.empty());

  label.URL = "https://example.org/";
  label.OpenURL();
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(shell.Opened, std::vector<std::string>{"https://example.org/"});
  EXPECT_EQ(shell.BusyMeanwhile, std::vector<bool>{true});
  EXPECT_EQ(ScreenCursor(), crDefault);

  shell.Succeeds = false;
  try {
    label.Click();
    ADD_FAILURE() << "no EURLError";
  } catch (const EURLError& e) {
    EXPECT_EQ(e.Message(), "Can't open web-site. May be you have no default browser installed");
  }
  label.OnOpenFailed = [&](TURLLabel* sender) {
    EXPECT_EQ(sender, &label);
    ++failures;
  };
  EXPECT_NO_THROW(label.Click());
  EXPECT_EQ(failures, 1);

  shell.Throws = true;  // the busy cursor ends whatever the shell does
  EXPECT_THROW(label.Click(), std::runtime_error);
  EXPECT_EQ(ScreenCursor(), crDefault);
}

TEST(LinkLabel, MouseClickInsideOnly) {
  TFakeShell shell;
  QWidget window;
  TURLLabel* label = LinkIn(window, "mailto:x@example.org");
  Release(label, Qt::RightButton, QPoint(2, 2));
  Release(label, Qt::LeftButton, QPoint(-3, 2));  // released outside
  EXPECT_TRUE(shell.Opened.empty());
  Release(label, Qt::LeftButton, QPoint(2, 2));
  EXPECT_EQ(shell.Opened, std::vector<std::string>{"mailto:x@example.org"});
}

TEST(LinkLabel, InformationPageLinks) {
  TFakeShell shell;
  TScriptedDialogs script;
  QWidget page;
  const TInfoLinks links = CreateInfoLinks(&page);
  ASSERT_TRUE(links.WebSiteLink && links.SupportLink && links.URLMenu);
  EXPECT_EQ(links.WebSiteLink->URL, PELLOMAR_WEBSITE);
  EXPECT_EQ(links.SupportLink->URL, std::string("mailto:") + PELLOMAR_SUPPORT_EMAIL);
  EXPECT_EQ(links.WebSiteLink->toolTip(), QStringLiteral("Opens Tavimere Web-site..."));
  EXPECT_EQ(links.SupportLink->toolTip(), QStringLiteral("Opens mailer..."));
  EXPECT_EQ(links.SupportLink->text(), QStringLiteral("E-mail to support..."));
  EXPECT_EQ(links.WebSiteLink->pos(), QPoint(6, 28));
  EXPECT_EQ(links.SupportLink->pos(), QPoint(6, 52));
  for (TURLLabel* l : {links.WebSiteLink, links.SupportLink}) {
    EXPECT_EQ(Tag(l), -1);
    EXPECT_TRUE(l->font().bold() && l->font().underline());
    EXPECT_EQ(l->font().pixelSize(), 13);
  }
  EXPECT_EQ(links.URLMenu->defaultAction(), links.URLMenu->N1);
  EXPECT_EQ(links.URLMenu->N1->text(), QStringLiteral("Open..."));
  EXPECT_EQ(links.URLMenu->N2->text(), QStringLiteral("Copy URL"));

  // The menu acts on the label it was opened on.
  emit links.SupportLink->customContextMenuRequested(QPoint(1, 1));
  EXPECT_EQ(links.URLMenu->PopupComponent, links.SupportLink);
  links.URLMenu->close();
  links.URLMenu->N2->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(links.SupportLink->URL.c_str()));

  shell.Succeeds = false;
  links.URLMenu->N1->trigger();
  emit links.WebSiteLink->customContextMenuRequested(QPoint(1, 1));
  links.URLMenu->close();
  links.URLMenu->N1->trigger();
  ASSERT_EQ(script.Questions.size(), 2u);
  EXPECT_EQ(script.Questions[0].Text, "Failed to launch a default mailer");
  EXPECT_EQ(script.Questions[1].Text, "Failed to launch a default browser");
  EXPECT_EQ(script.Questions[1].MsgKind, TMsgKind::Error);
  EXPECT_EQ(shell.Opened.back(), PELLOMAR_WEBSITE);
}

TEST(LinkLabel, ADoubleClickOpensOnce) {
  TFakeShell shell;
  QWidget window;
  TURLLabel* label = LinkIn(window, "https://example.org/");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Through the window system, which makes the second press a double click.
  QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, label->geometry().center());
  EXPECT_EQ(shell.Opened.size(), 1u);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, label->geometry().center(), 1000);
  EXPECT_EQ(shell.Opened.size(), 2u) << "a click after a double click opens again";
}

namespace {
// The desktop's opener for real: xdg-open, with the browser it is told to use.
class DesktopOpener : public ::testing::Test {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) GTEST_SKIP() << "needs xdg-open";
    ASSERT_TRUE(FDir.isValid());
    for (const char* name : {"PATH", "BROWSER", "XDG_CURRENT_DESKTOP", "DISPLAY"})
      if (const char* v = std::getenv(name)) FSaved.emplace_back(name, v);
    // Nothing of a desktop session: xdg-open takes its generic path.
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("DISPLAY");
    FLinks = CreateInfoLinks(&FPage);
  }
  void TearDown() override {
    for (const char* name : {"PATH", "BROWSER", "XDG_CURRENT_DESKTOP", "DISPLAY"}) unsetenv(name);
    for (const auto& [name, value] : FSaved) setenv(name.c_str(), value.c_str(), 1);
  }
  // A browser that writes what it was given and exits with `code`.
  std::string Browser(int code) {
    const std::string path = (FDir.path() + "/browser" + QString::number(code)).toStdString();
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Log() << "'\nexit " << code << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  std::string Log() const { return (FDir.path() + "/opened").toStdString(); }
  std::string Opened() const {
    std::ifstream in(Log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  QTemporaryDir FDir;
  std::vector<std::pair<std::string, std::string>> FSaved;
  QWidget FPage;
  TInfoLinks FLinks;
  TScriptedDialogs FScript;
};
}  // namespace

TEST_F(DesktopOpener, AnOpenedLinkShowsNothing) {
  setenv("BROWSER", Browser(0).c_str(), 1);
  FLinks.WebSiteLink->OpenURL();
  FLinks.SupportLink->OpenURL();
  EXPECT_TRUE(FScript.Questions.empty());
  EXPECT_EQ(Opened(), PELLOMAR_WEBSITE "\nmailto:" PELLOMAR_SUPPORT_EMAIL "\n");
}

TEST_F(DesktopOpener, NoProgramToOpenWithIsReported) {
  const struct {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"the browser fails", [&] { setenv("BROWSER", Browser(1).c_str(), 1); }},
      {"no browser at all", [] { setenv("BROWSER", "/nonexistent/browser", 1); }},
      {"no xdg-open", [&] { setenv("PATH", FDir.path().toLocal8Bit().constData(), 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FScript.Questions.clear();
    c.prepare();
    FLinks.WebSiteLink->OpenURL();
    FLinks.SupportLink->OpenURL();
    ASSERT_EQ(FScript.Questions.size(), 2u);
    EXPECT_EQ(FScript.Questions[0].Text, "Failed to launch a default browser");
    EXPECT_EQ(FScript.Questions[1].Text, "Failed to launch a default mailer");
    EXPECT_EQ(ScreenCursor(), crDefault);
  }
}
