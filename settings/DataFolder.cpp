#include "DataFolder.h"

#include <sys/stat.h>

#include <cstdlib>

void MakeFolders(const std::string& path) {
  for (std::size_t p = 1; p <= path.size(); ++p) {
    if (p == path.size() || path[p] == '/') ::mkdir(path.substr(0, p).c_str(), 0700);
  }
}

std::string ProgramDataFolder() {
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  const std::string folder = base + "/Pellomar";
  MakeFolders(folder);
  return folder;
}
