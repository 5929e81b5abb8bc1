#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>

#include <stdexcept>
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
  auto* label = new TURLLabel(&window);
  label->setText(QStringLiteral("a link"));
  label->URL = "mailto:x@example.org";
  label->adjustSize();
  window.show();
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
