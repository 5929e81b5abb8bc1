#pragma once
// The recovery folder as the tests look at it, and a message to fill it with.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "composer/RecoveryCopy.h"
#include "settings/MessageFile.h"
#include "tests/kit/EventWait.h"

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

// Nine texts that differ from each other and from the placeholders, with line
// breaks, UTF-8 and bytes a careless writer would mangle.
inline TMessageTexts RecoveryTexts() {
  TMessageTexts t;
  t.From = "Ann \xC3\x85str\xC3\xB6m <ann@example.org>";
  t.Groups = "alt.test,misc.test";
  t.Subject = "Half-written: 100% \"quoted\" & <tagged>";
  t.Organization = "Home office";
  t.CC = "cc@example.org";
  t.ReplyTo = "reply@example.org";
  t.Signature = "-- \r\nAnn";
  t.OtherHeaders = "X-One: 1\r\nX-Two: 2";
  t.Body = "First line\r\n\r\n  indented\ttab\r\ncaf\xC3\xA9 \xE2\x82\xAC last line";
  return t;
}
