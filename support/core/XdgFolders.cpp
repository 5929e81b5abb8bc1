#include "support/core/XdgFolders.h"

#include <sys/stat.h>

#include <cstdlib>

std::string XdgDataHome() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

void MakeFolders(const std::string& path) {
  for (std::size_t p = 1; p <= path.size(); ++p) {
    if (p == path.size() || path[p] == '/') ::mkdir(path.substr(0, p).c_str(), 0700);
  }
}
