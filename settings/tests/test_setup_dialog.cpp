#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <functional>

#include "tests/kit/Clipping.h"
#include "tests/kit/ScriptedDialogs.h"
#include "support/DialogSeam.h"
#include "tests/kit/TempStore.h"
#include "settings/ServiceHost.h"
#include "settings/SetupDialog.h"

namespace {
// Runs ExecuteSetup with `act` playing the user once the dialog is up; a
// dialog the user left open is cancelled so the test cannot hang.
bool RunSetup(const std::function<void(TSetupDialog&)>& act) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<TSetupDialog*>(w);
      if (!form || !form->isVisible()) continue;
      seen = true;
      act(*form);
      if (form->isVisible()) {
        ADD_FAILURE() << "dialog left open";
        form->reject();
      }
    }
  });
  const bool result = ExecuteSetup();
  EXPECT_TRUE(seen);
  return result;
}

// Puts the live configuration back after each test.
class SetupDialog : public ::testing::Test {
protected:
  void SetUp() override { FSaved.Assign(ProgramConfig()); }
  void TearDown() override { ProgramConfig().Assign(FSaved); }
  TTempStore FStore;
  TScriptedDialogs FDialogs;
  TPMConfig FSaved;
};

void Ok(TSetupDialog& f) { f.OkButton->click(); }

TFont Bigger(TFont f) {
  f.Size += 5;
  return f;
}
}  // namespace

TEST_F(SetupDialog, OkWithoutChangeChangesNothing) {
  ProgramConfig().AccessType = 1;
  ProgramConfig().SetProxyServer("proxy:3128");
  TPMConfig before;
  before.Assign(ProgramConfig());
  EXPECT_FALSE(RunSetup(Ok));
  EXPECT_EQ(ProgramConfig().MsgFont, before.MsgFont);
  EXPECT_EQ(ProgramConfig().AccessType, 1);
  EXPECT_EQ(ProgramConfig().ProxyServer(), "proxy:3128");
  EXPECT_TRUE(FDialogs.Questions.empty());
  EXPECT_TRUE(FStore.FileText().empty());  // nothing saved
}

TEST_F(SetupDialog, ChangesThenCancelAreDiscarded) {
  const TPMConfig& live = ProgramConfig();
  const TFont before = live.MsgFont;
  const std::function<void(TSetupDialog&)> cancels[] = {
      [](TSetupDialog& f) { f.CancelButton->click(); },
      [](TSetupDialog& f) { QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&f, &esc); },
      [](TSetupDialog& f) { f.close(); },
  };
  for (const auto& cancel : cancels) {
    TAnswer a;
    a.EditFont = [](TFont& f) { f = Bigger(f); };
    FDialogs.Push(a);
    EXPECT_FALSE(RunSetup([&](TSetupDialog& f) {
      f.MessageFontButton->click();
      f.ProxyChoice[0]->click();
      f.ProxyEdit->setText("typed");
      cancel(f);
    }));
    EXPECT_EQ(live.MsgFont, before);
    EXPECT_EQ(live.AccessType, 2);
  }
}

TEST_F(SetupDialog, WhatCountsAsAChange) {
  const struct {
    const char* what;
    std::function<void(TSetupDialog&)> act;
  } cases[] = {
      {"font chooser confirmed unchanged", [](TSetupDialog& f) { f.TitlesFontButton->click(); }},
      {"another proxy choice and back",
       [](TSetupDialog& f) {
         f.ProxyChoice[0]->click();
         f.ProxyChoice[2]->click();
       }},
      {"proxy text typed", [](TSetupDialog& f) { f.ProxyEdit->insert("x"); }},
  };
  FDialogs.Push(TModalResult::Ok);  // for the font chooser
  for (const auto& c : cases) {
    EXPECT_TRUE(RunSetup([&](TSetupDialog& f) {
      c.act(f);
      Ok(f);
    })) << c.what;
  }
  EXPECT_EQ(FDialogs.Pending(), 0u);
  // A font chooser that is cancelled is no change.
  FDialogs.Push(TModalResult::Cancel);
  EXPECT_FALSE(RunSetup([](TSetupDialog& f) {
    f.OtherFontButton->click();
    Ok(f);
  }));
}

TEST_F(SetupDialog, EachButtonEditsItsFont) {
  const struct {
    QPushButton* TSetupDialog::* button;
    TFont TPMConfig::* font;
  } cases[] = {{&TSetupDialog::MessageFontButton, &TPMConfig::MsgFont},
               {&TSetupDialog::TitlesFontButton, &TPMConfig::TitleFont},
               {&TSetupDialog::OtherFontButton, &TPMConfig::EntryFont}};
  for (const auto& c : cases) {
    TPMConfig before;
    before.Assign(ProgramConfig());
    TAnswer a;
    a.EditFont = [](TFont& f) { f.Name = "Chosen"; };
    FDialogs.Push(a);
    EXPECT_TRUE(RunSetup([&](TSetupDialog& f) {
      (f.*c.button)->click();
      Ok(f);
    }));
    TPMConfig expect;
    expect.Assign(before);
    (expect.*c.font).Name = "Chosen";
    EXPECT_EQ(ProgramConfig().MsgFont, expect.MsgFont);
    EXPECT_EQ(ProgramConfig().TitleFont, expect.TitleFont);
    EXPECT_EQ(ProgramConfig().EntryFont, expect.EntryFont);
  }
}

TEST_F(SetupDialog, OpensWithTheCurrentProxyChoice) {
  const QColor window = ToQColor(clWindow), face = ToQColor(clBtnFace);
  for (int mode = 0; mode <= 2; ++mode) {
    ProgramConfig().AccessType = static_cast<std::uint8_t>(mode);
    ProgramConfig().SetProxyServer("proxy:" + std::to_string(mode));
    RunSetup([&](TSetupDialog& f) {
      EXPECT_EQ(f.ProxyIndex(), mode);
      EXPECT_EQ(FromQ(f.ProxyEdit->text()), "proxy:" + std::to_string(mode));
      EXPECT_EQ(f.ProxyEdit->isEnabled(), mode == 1);
      EXPECT_EQ(f.ProxyEdit->palette().color(QPalette::Base), mode == 1 ? window : face) << mode;
      EXPECT_FALSE(f.Changed());
      f.CancelButton->click();
    });
  }
}

TEST_F(SetupDialog, TextTypedInProxyModeIsKeptAfterSwitchingAway) {
  ProgramConfig().AccessType = 2;
  ProgramConfig().SetProxyServer("");
  EXPECT_TRUE(RunSetup([](TSetupDialog& f) {
    f.ProxyChoice[1]->click();
    EXPECT_TRUE(f.ProxyEdit->isEnabled());
    f.ProxyEdit->insert("typed:8080");
    f.ProxyChoice[0]->click();
    EXPECT_FALSE(f.ProxyEdit->isEnabled());
    EXPECT_EQ(f.ProxyEdit->palette().color(QPalette::Base), ToQColor(clBtnFace));
    Ok(f);
  }));
  EXPECT_EQ(ProgramConfig().AccessType, 0);
  EXPECT_EQ(ProgramConfig().ProxyServer(), "typed:8080");
}

TEST_F(SetupDialog, ShownInTheLiveOtherFont) {
  ProgramConfig().EntryFont.Name = "Courier New";
  ProgramConfig().EntryFont.Size = 17;
  TAnswer a;
  a.EditFont = [](TFont& f) { f.Size = 9; };
  FDialogs.Push(a);
  RunSetup([](TSetupDialog& f) {
    EXPECT_EQ(f.font().pointSize(), 17);
    EXPECT_EQ(f.ProxyEdit->font().pointSize(), 17);
    f.OtherFontButton->click();
    EXPECT_EQ(f.font().pointSize(), 17);  // the new one shows from the next opening
    Ok(f);
  });
  RunSetup([](TSetupDialog& f) {
    EXPECT_EQ(f.font().pointSize(), 9);
    f.CancelButton->click();
  });
}

TEST_F(SetupDialog, GrowsWithALargeFontAndClipsNothing) {
  const struct {
    const char* Face;
    int Size;
  } cases[] = {{"DejaVu Sans", 20}, {"Liberation Serif", 14}};
  for (const auto& c : cases) {
    ProgramConfig().EntryFont.Name = c.Face;
    ProgramConfig().EntryFont.Size = c.Size;
    RunSetup([&](TSetupDialog& f) {
      SCOPED_TRACE(c.Face);
      EXPECT_GT(f.width(), 320);
      EXPECT_GT(f.height(), 384);
      EXPECT_EQ(f.minimumSize(), f.maximumSize());  // still of one size
      ExpectNothingClipped(&f);
      // The proxy field, over the group, beside the middle choice and clear of it.
      const QRect choice = f.ProxyChoice[1]->geometry().translated(f.ProxyGrp->pos());
      EXPECT_FALSE(choice.intersects(f.ProxyEdit->geometry()));
      EXPECT_TRUE(f.ProxyGrp->geometry().contains(f.ProxyEdit->geometry()));
      EXPECT_TRUE(f.ProxyEdit->geometry().contains(QPoint(f.ProxyEdit->x() + 1, choice.center().y())));
      f.CancelButton->click();
    });
  }
}

TEST_F(SetupDialog, LayoutAndTabOrder) {
  RunSetup([](TSetupDialog& f) {
    EXPECT_EQ(f.objectName(), "Form6");
    EXPECT_EQ(f.windowTitle(), "Setup");
    EXPECT_EQ(f.size(), QSize(320, 384));
    EXPECT_TRUE(f.OkButton->isDefault());
    EXPECT_EQ(f.ProxyEdit->geometry(), QRect(104, 208, 193, 24));
    // The chain through the focusable controls, starting at OK.
    std::vector<QWidget*> order;
    QWidget* w = f.OkButton;
    do {
      if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
      w = w->nextInFocusChain();
    } while (w != f.OkButton && order.size() < 20);
    // The proxy choices are one stop, the selected one (mode 2 by default).
    const std::vector<QWidget*> expect{f.OkButton,        f.CancelButton, f.MessageFontButton, f.TitlesFontButton,
                                       f.OtherFontButton, f.ProxyChoice[2], f.ProxyEdit,    f.ServiceEdit};
    EXPECT_EQ(order, expect);
    f.CancelButton->click();
  });
}

// The service's address: a text that does not parse is refused with a box,
// one that does is taken on OK; empty is the built-in address.
TEST_F(SetupDialog, ServiceAddressIsCheckedAndTaken) {
  ProgramConfig().ServiceHost = "old.example";
  auto& dialogs = FDialogs;
  const struct {
    const char* Text;
    bool Refused;
  } cases[] = {{"ftp://news.example", true}, {"news.example/path", true}, {"news.example:0", true},
               {"https://news.example:8443", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    dialogs.Questions.clear();
    const bool changed = RunSetup([&](TSetupDialog& f) {
      EXPECT_EQ(f.ServiceEdit->text().toStdString(), ProgramConfig().ServiceHost);
      f.ServiceEdit->setText(c.Text);
      f.OkButton->click();
      if (c.Refused) {
        EXPECT_TRUE(f.isVisible());
        f.CancelButton->click();
      }
    });
    EXPECT_EQ(changed, !c.Refused);
    ASSERT_EQ(dialogs.Questions.size(), c.Refused ? 1u : 0u);
    if (c.Refused) {
      EXPECT_EQ(dialogs.Questions[0].Text, kBadServiceAddressText);
      EXPECT_NE(ProgramConfig().ServiceHost, c.Text);
    } else {
      EXPECT_EQ(ProgramConfig().ServiceHost, c.Text);
    }
  }
}

namespace {
QWidget* Focused() { return QApplication::focusWidget(); }
void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Focused(), key, mods); }
void Activate(TSetupDialog& f) {
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
}
// Tabs from OK until `target` has the focus.
void TabTo(TSetupDialog& f, QWidget* target) {
  Activate(f);
  f.OkButton->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 10 && Focused() != target; ++i) Press(Qt::Key_Tab);
  ASSERT_EQ(Focused(), target);
}
}  // namespace

TEST_F(SetupDialog, EnterPressesTheFocusedButtonElseOk) {
  ProgramConfig().AccessType = 1;
  ProgramConfig().SetProxyServer("old:1");
  // Cancel stays Cancel with a change made.
  EXPECT_FALSE(RunSetup([](TSetupDialog& f) {
    f.ProxyEdit->insert("x");
    TabTo(f, f.CancelButton);
    Press(Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
  }));
  EXPECT_EQ(ProgramConfig().ProxyServer(), "old:1");
  // A font button opens its chooser and the dialog stays.
  TAnswer a;
  a.EditFont = [](TFont& f) { f.Name = "Chosen"; };
  FDialogs.Push(a);
  EXPECT_TRUE(RunSetup([&](TSetupDialog& f) {
    TabTo(f, f.MessageFontButton);
    Press(Qt::Key_Enter);
    EXPECT_EQ(FDialogs.Pending(), 0u) << "the font chooser was not asked";
    EXPECT_TRUE(f.isVisible());
    // From a field or a choice, Enter is OK.
    TabTo(f, f.ProxyEdit);
    Press(Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
  }));
  EXPECT_EQ(ProgramConfig().MsgFont.Name, "Chosen");
  EXPECT_TRUE(RunSetup([](TSetupDialog& f) {
    TabTo(f, f.ProxyChoice[1]);
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
  }));
  EXPECT_EQ(ProgramConfig().AccessType, 2);
}

TEST_F(SetupDialog, ProxyChoicesAreOneStopOnTheSelectedOne) {
  for (int mode = 0; mode <= 2; ++mode) {
    ProgramConfig().AccessType = static_cast<std::uint8_t>(mode);
    EXPECT_FALSE(RunSetup([&](TSetupDialog& f) {
      Activate(f);
      f.OtherFontButton->setFocus(Qt::TabFocusReason);
      Press(Qt::Key_Tab);
      EXPECT_EQ(Focused(), f.ProxyChoice[mode]) << mode;
      // Space on the selected choice changes nothing.
      Press(Qt::Key_Space);
      EXPECT_EQ(f.ProxyIndex(), mode);
      EXPECT_FALSE(f.Changed()) << mode;
      // Tab leaves the group; Backtab comes back to its selected choice.
      Press(Qt::Key_Tab);
      EXPECT_NE(Focused(), nullptr);
      EXPECT_FALSE(qobject_cast<QRadioButton*>(Focused())) << mode;
      f.CancelButton->click();
    }));
  }
  // The arrows move the selection, and the stop moves with it.
  ProgramConfig().AccessType = 0;
  ProgramConfig().SetProxyServer("");
  EXPECT_TRUE(RunSetup([](TSetupDialog& f) {
    Activate(f);
    f.OtherFontButton->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_Tab);
    Press(Qt::Key_Down);
    EXPECT_EQ(Focused(), f.ProxyChoice[1]);
    EXPECT_EQ(f.ProxyIndex(), 1);
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), f.ProxyEdit);
    QTest::keyClicks(f.ProxyEdit, "p:8080");
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), f.ProxyChoice[1]);
    Press(Qt::Key_Backtab);
    EXPECT_EQ(Focused(), f.OtherFontButton);
    f.OkButton->click();
  }));
  EXPECT_EQ(ProgramConfig().AccessType, 1);
  EXPECT_EQ(ProgramConfig().ProxyServer(), "p:8080");
}

// "Use proxy" with no proxy server would post nowhere: OK says why and stays.
TEST_F(SetupDialog, UseProxyWithoutAServerIsRefused) {
  ProgramConfig().AccessType = 0;
  ProgramConfig().SetProxyServer("");
  EXPECT_TRUE(RunSetup([&](TSetupDialog& f) {
    EXPECT_EQ(f.ProxyChoice[2]->text(), "Use system proxy settings");
    f.ProxyChoice[1]->click();
    for (const char* text : {"", "   "}) {
      f.ProxyEdit->setText(text);
      FDialogs.Push(TModalResult::Ok);
      Ok(f);
      EXPECT_TRUE(f.isVisible()) << "'" << text << "'";
    }
    ASSERT_EQ(FDialogs.Questions.size(), 2u);
    EXPECT_EQ(FDialogs.Questions[0].Text, kEmptyProxyText);
    EXPECT_EQ(FDialogs.Questions[0].MsgKind, TMsgKind::Error);
    f.ProxyEdit->setText("proxy.example:3128");
    Ok(f);
  }));
  EXPECT_EQ(ProgramConfig().AccessType, 1);
  EXPECT_EQ(ProgramConfig().ProxyServer(), "proxy.example:3128");
}
