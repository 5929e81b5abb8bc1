#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>

#include "tests/kit/ScriptedDialogs.h"
#include "support/Application.h"
#include "support/DialogSeam.h"
#include "composer/Entry.h"
#include "support/LogFile.h"
#include "tests/kit/Registered.h"
#include "composer/ComposerWindow.h"

namespace {

// A start-up failure requests termination for good, so the normal run comes first.
TEST(Entry, RunsUntilTheComposerCloses) {
  TScriptedDialogs dialogs;
  bool shown = false;
  const int code = RunEntry(*Application(), [&] {
    auto form = std::make_unique<TComposerWindow>();
    QTimer::singleShot(0, form.get(), [f = form.get(), &shown] {
      shown = f->isVisible();
      f->close();
    });
    return form;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Application()->Title(), "Pellomar");
  EXPECT_TRUE(dialogs.Questions.empty());
}

TEST(Entry, StartupFailureIsReportedAndEndsWithoutAWindow) {
  TScriptedDialogs dialogs;
  // Logged before the report is shown.
  const std::string log = LogFile().FileName();
  const auto logSize = [&] { return std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0; };
  const auto before = logSize();
  TAnswer ok;
  bool logged = false;
  ok.Action = [&](const TQuestion&) { logged = logSize() > before; };
  dialogs.Push(ok);
  const int code = RunEntry(*Application(), []() -> std::unique_ptr<TComposerWindow> {
    throw Exception("cannot create the window");
  });
  EXPECT_NE(code, 0);
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Text, StartupFailureText("cannot create the window"));
  EXPECT_EQ(dialogs.Questions[0].Buttons, TMsgButtons::Ok);
  EXPECT_EQ(dialogs.Questions[0].MsgKind, TMsgKind::Error);
  EXPECT_TRUE(logged);
  EXPECT_TRUE(Application()->Terminated());
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

}  // namespace
