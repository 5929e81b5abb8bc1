#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QStatusBar>

#include <filesystem>

#include "BuildConfig.h"
#include "tests/kit/ScriptedDialogs.h"
#include "support/Application.h"
#include "support/DialogSeam.h"
#include "support/LogFile.h"
#include "composer/Entry.h"
#include "tests/kit/Registered.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"

namespace {

const std::string kSupport = PELLOMAR_SUPPORT_EMAIL;

TEST(FailureReports, Texts) {
  // The tests run from the build tree, where the log is kept beside the program.
  const std::string folder = std::filesystem::path(LogFile().FileName()).parent_path().string();
  ASSERT_EQ(folder, ProgramFolder());
  const std::string tail = ", with a detailed description of what you were doing when this error occured. Include a .log "
                           "file from the program directory (" + folder + ").";
  EXPECT_EQ(StartupFailureText("boom"), "Fatal error occured during the startup:\r\r>> boom <<\r\rPlease report this message to " +
                                            kSupport + tail + "\r\rProgram exits...");
  EXPECT_EQ(RuntimeFailureText("boom"),
            "Fatal error occured during the execution:\r\r>> boom <<\r\rPlease report this message to " + kSupport + tail +
                "\r\r>> It is strongly recommended to terminate the application! "
                "<<\r\rBut all unsaved data will be lost.\rTerminate the application now?");
}

// An object whose events fail, as a handler that nobody guards.
class TFailing : public QObject {
public:
  std::string What = "boom";
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw Exception(What);
    return QObject::event(e);
  }
};

class FailureHandler : public ::testing::Test {
protected:
  void SetUp() override {
    SetHaltFunc([this](int code) { halted.push_back(code); });
    form.show();
  }
  void TearDown() override { SetHaltFunc(nullptr); }
  void Fail() {
    QEvent e(QEvent::User);
    QApplication::sendEvent(&failing, &e);
  }

  std::vector<int> halted;
  TScriptedDialogs dialogs;
  TComposerWindow form;
  TFailing failing;
};

TEST_F(FailureHandler, NoGoesOnWithTheWindowOpen) {
  Controls(form).BodyMemo->SetText("typed");
  dialogs.Push(TModalResult::No);
  Fail();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Text, RuntimeFailureText("boom"));
  EXPECT_EQ(dialogs.Questions[0].MsgKind, TMsgKind::Error);
  EXPECT_EQ(dialogs.Questions[0].Buttons, TMsgButtons::YesNo);
  EXPECT_TRUE(halted.empty());
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(Application()->Terminated());
  // Still usable.
  Controls(form).BodyMemo->SetText("more");
  EXPECT_EQ(Controls(form).BodyMemo->Text(), "more");
  EXPECT_TRUE(form.Modified());
}

TEST_F(FailureHandler, SilentAbortIsNeverShown) {
  struct TAborting : QObject {
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw EAbort();
      return QObject::event(e);
    }
  } aborting;
  QEvent e(QEvent::User);
  QApplication::sendEvent(&aborting, &e);
  EXPECT_TRUE(dialogs.Questions.empty());
}

TEST_F(FailureHandler, YesEndsAtOnceWithoutTheCloseQuery) {
  int closed = 0;
  QObject::connect(&form, &TComposerWindow::Closed, [&] { ++closed; });
  failing.What = "disk on fire";
  dialogs.Push(TModalResult::Yes);
  Fail();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_NE(dialogs.Questions[0].Text.find(">> disk on fire <<"), std::string::npos);
  EXPECT_EQ(halted, std::vector<int>{1});
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_EQ(closed, 0);
}

TEST(FailureHandlerDeathTest, YesEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TScriptedDialogs dialogs;
        dialogs.Push(TModalResult::Yes);
        AppException(Exception("boom"));
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(HintHandler, LongHintIntoTheLastPanelOrTheSingleLine) {
  struct Case {
    std::string hint, shown;
  } cases[] = {{"short|long part", "long part"}, {"whole hint", "whole hint"}, {"a|b|c", "b|c"}, {"", ""}};
  QWidget paneled, simple, plain, bare;
  auto* panels = new TStatusBar(&paneled);
  panels->AddPanel(200);
  panels->AddPanel(75);
  panels->AddPanel(50);
  auto* single = new TStatusBar(&simple);
  auto* qtBar = new QStatusBar(&plain);
  for (const auto& c : cases) {
    panels->SetPanelText(2, "old");
    ShowHintIn(&paneled, c.hint);
    EXPECT_EQ(panels->PanelText(2), c.shown) << c.hint;
    EXPECT_EQ(panels->PanelText(0), "") << c.hint;
    ShowHintIn(&simple, c.hint);
    EXPECT_EQ(single->SimpleText(), c.shown) << c.hint;
    ShowHintIn(&plain, c.hint);
    EXPECT_EQ(qtBar->currentMessage().toStdString(), c.shown) << c.hint;
    ShowHintIn(&bare, c.hint);  // no status bar: nothing to do
  }
  // An active window without a status bar leaves the others alone.
  panels->SetPanelText(2, "kept");
  ShowHintIn(&bare, "x");
  ShowHintIn(nullptr, "x");
  EXPECT_EQ(panels->PanelText(2), "kept");
}

TEST(HintHandler, HoveringAControlShowsItsHintInTheComposer) {
  TComposerWindow form;
  form.show();
  form.activateWindow();
  QApplication::processEvents();
  if (QApplication::activeWindow() != &form) GTEST_SKIP() << "the platform gives no active window";
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(Controls(form).SendBtn, &enter);
  EXPECT_EQ(Controls(form).StatusBar->PanelText(2), "Send a message to Corvalen!");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Controls(form).SendBtn, &leave);
  EXPECT_EQ(Controls(form).StatusBar->PanelText(2), "");
}

}  // namespace
