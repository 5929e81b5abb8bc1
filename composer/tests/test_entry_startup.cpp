#include <gtest/gtest.h>

#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/kit/ScriptedDialogs.h"
#include "support/Application.h"
#include "support/DialogSeam.h"
#include "composer/Entry.h"
#include "support/LogFile.h"
#include "tests/kit/Registered.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/TestPeers.h"

namespace {

// A start-up failure requests termination for good, so the normal run comes first.
TEST(Entry, RunsUntilTheComposerCloses) {
  TScriptedDialogs dialogs;
  // A crashed run's scratch folder, with the article's answer page in it.
  TTempDir temp;
  const std::string leftover = temp.Path() + "/PMR0.TMP";
  std::filesystem::create_directory(leftover);
  std::ofstream(leftover + "/send.htm") << "<p>the article</p>";
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, leftover.c_str(), old, 0);
  peers::TScopedEnv tmpdir("TMPDIR", temp.Path());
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
  EXPECT_FALSE(std::filesystem::exists(leftover));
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
