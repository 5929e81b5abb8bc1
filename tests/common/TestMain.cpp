// Test entry for everything that needs the application object: widgets run on
// the offscreen platform unless a display is asked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Application.h"

namespace {

// Windows load and save settings as they show and hide: a test run gets a
// home of its own, never the user's. A death test's child process runs in
// its parent's.
struct TTempHome {
  std::string Path;
  TTempHome() {
    if (std::getenv("PELLOMAR_TEST_HOME")) return;
    char pattern[] = "/tmp/pellomar-test-home-XXXXXX";
    if (!mkdtemp(pattern)) return;
    Path = pattern;
    setenv("PELLOMAR_TEST_HOME", Path.c_str(), 1);
    setenv("HOME", Path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Path + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Path + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Path + "/.cache").c_str(), 1);
  }
  ~TTempHome() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const TTempHome home;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The web view's sandbox cannot run as root; users run with it on.
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
