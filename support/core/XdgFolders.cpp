#include "support/core/XdgFolders.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

std::string XdgHome(const char* variable, const char* fallback) {
  if (const char* x = std::getenv(variable); x && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + fallback;
}

}  // namespace

std::string XdgDataHome() { return XdgHome("XDG_DATA_HOME", "/.local/share"); }

std::string XdgStateHome() { return XdgHome("XDG_STATE_HOME", "/.local/state"); }

void MakeFolders(const std::string& path) {
  for (std::size_t p = 1; p <= path.size(); ++p) {
    if (p == path.size() || path[p] == '/') ::mkdir(path.substr(0, p).c_str(), 0700);
  }
}
