#include "support/core/XdgFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string XdgHome(const char* variable, const char* fallback) {
  if (const char* x = std::getenv(variable); x && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + fallback;
}

}  // namespace

std::string XdgDataHome() { return XdgHome("XDG_DATA_HOME", "/.local/share"); }

std::string XdgStateHome() { return XdgHome("XDG_STATE_HOME", "/.local/state"); }

bool IsSystemFolder(const std::string& path) {
  const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  auto part = p.begin();
  if (part == p.end() || *part != "/") return false;
  ++part;
  if (part == p.end()) return true;  // the root itself
  for (const char* top : {"usr", "opt", "bin", "sbin", "lib", "lib32", "lib64", "libx32", "etc", "var", "snap", "nix"})
    if (*part == top) return true;
  std::string last = p.filename().string();
  if (last.empty()) last = p.parent_path().filename().string();
  return last == "bin" || last == "sbin" || last == "libexec";
}

bool IsUsersWritableFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0 &&
         !IsSystemFolder(path);
}

void MakeFolders(const std::string& path) {
  for (std::size_t p = 1; p <= path.size(); ++p) {
    if (p == path.size() || path[p] == '/') ::mkdir(path.substr(0, p).c_str(), 0700);
  }
}
