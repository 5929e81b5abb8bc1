// The result viewer as a module: where the program looks for it, what a
// missing or broken one does, and that the engine arrives with the first page
// only, quietly.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempDir.h"
#include "tests/kit/TestPeers.h"
#include "tests/kit/LoopWait.h"
#include "transport/viewer/WebResult.h"

namespace fs = std::filesystem;
using peers::TScopedEnv;

namespace {

bool EngineMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("libQt6WebEngineCore") != std::string::npos) return true;
  return false;
}

// Every Qt message while it lives.
class TMessageLog {
public:
  TMessageLog() {
    gLog = this;
    FPrevious = qInstallMessageHandler(&Record);
  }
  ~TMessageLog() {
    qInstallMessageHandler(FPrevious);
    gLog = nullptr;
  }
  std::vector<std::string> Lines;

private:
  static void Record(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (gLog) gLog->Lines.push_back(text.toStdString());
  }
  static inline TMessageLog* gLog = nullptr;
  QtMessageHandler FPrevious = nullptr;
};

// The viewer on screen, by its class name: this test links no Qt WebEngine.
QWidget* OpenViewer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qstrcmp(w->metaObject()->className(), "TResultViewer") == 0 && w->isVisible()) return w;
  return nullptr;
}

// Shows a local page through the program's ShowWebResult and leaves it with OK once its title is up.
bool ShowPageAndAccept(const std::string& page, bool& titled) {
  QTimer::singleShot(0, [&] {
    QWidget* f = nullptr;
    if (!WaitInLoop([&] { return (f = OpenViewer()) != nullptr; }, 20000)) return;
    QWidget* view = f->findChild<QWidget*>("WebView");
    titled = WaitInLoop([&] { return view->property("title").toString() == "module page"; }, 20000);
    f->findChild<QPushButton*>("OkButton")->click();
  });
  return ShowWebResult(page, false, "ok", "cancel");
}

class ViewerModule : public ::testing::Test {
protected:
  void SetUp() override {
    Page = Dir.Path() + "/page.htm";
    std::ofstream(Page) << "<html><head><title>module page</title></head><body>hello</body></html>";
  }
  TTempDir Dir;
  std::string Page;
};

TEST_F(ViewerModule, IsLookedForNextToTheProgramThenUnderTheLibraryFolder) {
  {
    const TScopedEnv unset(kViewerModuleVariable, std::nullopt);
    const std::vector<std::string> expected{
        "/opt/p/bin/" PELLOMAR_VIEWER_MODULE_FILE,
        "/opt/p/bin/" PELLOMAR_VIEWER_MODULE_FROM_PROGRAM "/" PELLOMAR_VIEWER_MODULE_FILE};
    EXPECT_EQ(WebResultModuleCandidates("/opt/p/bin"), expected);
    EXPECT_EQ(fs::path(PELLOMAR_VIEWER_MODULE_FROM_PROGRAM).filename(), "pellomar");
    // The build tree: the run command's program finds it next to itself.
    EXPECT_TRUE(fs::exists(WebResultModuleCandidates(PROGRAM_DIR)[0]));
  }
  const TScopedEnv set(kViewerModuleVariable, "/elsewhere/viewer.so");
  EXPECT_EQ(WebResultModuleCandidates("/opt/p/bin"), std::vector<std::string>{"/elsewhere/viewer.so"});
}

TEST_F(ViewerModule, AMissingOrBrokenModuleIsAnErrorBoxNotACrash) {
  const std::string text = Dir.Path() + "/text.so";
  std::ofstream(text) << "not a library\n";
  const struct {
    const char* What;
    std::string File;
    const char* Says;
  } cases[] = {
      {"missing", Dir.Path() + "/none.so", "not installed"},
      {"not a library", text, "cannot be loaded"},
      {"a library without the entry", NO_ENTRY_STUB, "not this version's viewer module"},
      {"another version", OTHER_VERSION_STUB, "not this version's viewer module"},
      {"an import nobody has", MISSING_IMPORT_STUB, "PellomarNoSuchFunction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TScopedEnv module(kViewerModuleVariable, c.File);
    TScriptedDialogs dialogs;
    PrepareWebResult();  // the background load fails quietly; the call reports it
    EXPECT_FALSE(ShowWebResult(Page, false, "ok", "cancel"));
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    const TQuestion& box = dialogs.Questions[0];
    EXPECT_EQ(box.What, TQuestion::Message);
    EXPECT_EQ(box.MsgKind, TMsgKind::Error);
    EXPECT_NE(box.Text.find("The page cannot be shown"), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find(c.Says), std::string::npos) << box.Text;
    EXPECT_NE(box.Text.find(c.File), std::string::npos) << box.Text;
    EXPECT_FALSE(WebResultModuleLoaded());
    EXPECT_EQ(OpenViewer(), nullptr);
  }
}

// Without a script the box fails the test that meets it, where a real one would
// wait for a click.
TEST_F(ViewerModule, AModuleThatCannotLoadFailsATestRatherThanWaiting) {
  const TScopedEnv module(kViewerModuleVariable, MISSING_IMPORT_STUB);
  ::testing::TestPartResultArray failures;
  {
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    EXPECT_FALSE(ShowWebResult(Page, false, "ok", "cancel"));
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("The page cannot be shown"), std::string::npos)
      << failures.GetTestPartResult(0).message();
}

TEST_F(ViewerModule, ASendWhoseViewerCannotLoadKeepsTheMessage) {
  TTempDir temp;
  const TScopedEnv tmp("TMPDIR", temp.Path());
  const TScopedEnv module(kViewerModuleVariable, Dir.Path() + "/none.so");
  peers::TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content("<p>posted</p>", "text/html");
  });
  const peers::TInetScope scope(server.HostText());
  TScriptedDialogs dialogs;
  TComposerWindow form;
  Controls(form).FromCombo->SetText("ann@example.org");
  Controls(form).GroupEdit->SetText("alt.test");
  Controls(form).SubjEdit->SetText("Kept");
  Controls(form).BodyMemo->SetText("Body text");
  TAnswer viewer;
  bool shown = true;
  viewer.Action = [&](const TQuestion& q) { shown = ShowWebResult(q.Text, q.Browsable, q.OkHint, q.CancelHint); };
  dialogs.Push(viewer);
  Controls(form).SendBtn->click();
  EXPECT_FALSE(shown);
  ASSERT_EQ(dialogs.Questions.size(), 2u);
  EXPECT_NE(dialogs.Questions[1].Text.find("The page cannot be shown"), std::string::npos);
  EXPECT_EQ(Controls(form).SubjEdit->Text(), "Kept");
  EXPECT_EQ(Controls(form).BodyMemo->Text(), "Body text");
}

// The account check at start loads nothing unless the user asks for the sign-up page.
TEST_F(ViewerModule, TheEngineArrivesWithTheFirstPageAndSaysNothing) {
  TMessageLog log;
  {
    TScriptedDialogs dialogs;
    dialogs.Push(TModalResult::No);  // no cookie: "register now?"
    TComposerWindow form;
    form.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.Questions.size(), 1u);
    EXPECT_EQ(dialogs.Questions[0].Buttons, TMsgButtons::YesNo);
    form.hide();
  }
  EXPECT_FALSE(EngineMapped()) << "loaded before any page";
  EXPECT_FALSE(WebResultModuleLoaded());

  // Once prepared (as Send does), once straight from the first call.
  for (const bool prepared : {true, false}) {
    SCOPED_TRACE(prepared ? "prepared" : "first call");
    if (prepared) PrepareWebResult();
    bool titled = false;
    EXPECT_TRUE(ShowPageAndAccept(Page, titled));
    EXPECT_TRUE(titled);
    EXPECT_TRUE(WebResultModuleLoaded());
    EXPECT_TRUE(EngineMapped());
  }
  for (const std::string& line : log.Lines) {
    EXPECT_EQ(line.find("initialized from a plugin"), std::string::npos) << line;
    EXPECT_EQ(line.find("WebEngineContext used before"), std::string::npos) << line;
    EXPECT_EQ(line.find("Init Parameters"), std::string::npos) << line;
    EXPECT_EQ(line.find("must be set before"), std::string::npos) << line;
  }
}

}  // namespace
