#pragma once
// Every test run gets a home of its own, never the user's: windows load and
// save settings as they show and hide, the network layer keeps a cookie jar.
// A death test's child process runs in its parent's.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
    setenv("XDG_STATE_HOME", (Path + "/.local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Path + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (Path + "/.local/state").c_str(), 1);
  }
  ~TTempHome() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
};
