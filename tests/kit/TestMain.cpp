// Test entry for everything that needs the application object: widgets run on
// the offscreen platform unless a display is asked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/Application.h"
#include "support/core/ProgramError.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempHome.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetProgramErrorSink([](std::string_view what) { ADD_FAILURE() << "program error: " << what; });
  const TTempHome home;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The web view's sandbox cannot run as root; users run with it on.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // The viewer module as built; tests run from folders of their own.
  setenv("PELLOMAR_VIEWER_MODULE", VIEWER_MODULE_FILE, 0);
  TApplication app(argc, argv);
  const TUnscriptedDialogs unscripted;
  return RUN_ALL_TESTS();
}
