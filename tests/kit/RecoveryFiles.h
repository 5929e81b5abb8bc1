#pragma once
// The recovery folder as the tests look at it.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "composer/RecoveryCopy.h"
#include "settings/MessageFile.h"
#include "tests/kit/EventWait.h"
#include "tests/kit/MessageTexts.h"

inline std::string RecoveryFolderPath() { return TRecoveryCopy::Folder(); }

// The file names in the recovery folder, sorted.
inline std::vector<std::string> RecoveryFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(RecoveryFolderPath(), ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline int ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

