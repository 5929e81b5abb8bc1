/*
 * Keeps a map and an append-only text file in step. The constructor replays the file into the map;
 * from then on a change is written and synced first and enters the map only if that succeeded.
 * Lookups read the map alone. One lock spans both the append and the map update, so file order
 * matches map order.
 */
#include "gateway/PostLedger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/core/Exceptions.h"
#include "support/core/Fd.h"
#include "support/core/FileStrings.h"

namespace {
constexpr const char* kPosted = "posted";
constexpr const char* kWithdrawn = "withdrawn";

// Empty fields are kept: "a\t\tb" gives three parts, and a line without a tab gives one. The
// replay relies on these counts to tell records apart.
std::vector<std::string> Tabbed(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (true) {
    const auto tab = line.find('\t', pos);
    parts.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
    if (tab == std::string::npos) return parts;
    pos = tab + 1;
  }
}

// Tabs and line breaks would split a record.
std::string OneField(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}
}  // namespace

// Order matters in the replay: a withdrawal marks only a post already read. Lines of another shape
// are skipped.
TPostLedger::TPostLedger(std::string file) : FFile(std::move(file)) {
  std::string text;
  try {
    text = LoadFileString(FFile);
  } catch (const Exception&) {
    return;  // none yet
  }
  std::size_t pos = 0;
  while (true) {
    const auto lf = text.find('\n', pos);
    if (lf == std::string::npos) break;  // a torn last line was never acknowledged
    const auto parts = Tabbed(text.substr(pos, lf - pos));
    pos = lf + 1;
    if (parts.size() == 5 && parts[0] == kPosted) {
      FPosts[parts[1]] = {parts[2], parts[3], parts[4], false};
    } else if (parts.size() == 2 && parts[0] == kWithdrawn) {
      if (const auto it = FPosts.find(parts[1]); it != FPosts.end()) it->second.Withdrawn = true;
    }
  }
}

// The callers hold FLock.
void TPostLedger::Append(const std::string& line) {
  TFd fd(::open(FFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  const bool ok = fd && ::write(fd.Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                  ::fsync(fd.Get()) == 0;
  if (!ok) throw EOSError("Cannot record the post in " + FFile + ": " + std::strerror(errno));
}

void TPostLedger::Posted(const std::string& messageId, const TPostRecord& record) {
  std::lock_guard lock(FLock);
  // Returning here also keeps an earlier withdrawal, which the assignment below would reset.
  if (FPosts.count(messageId)) return;  // a resend of the same article
  Append(std::string(kPosted) + "\t" + OneField(messageId) + "\t" + OneField(record.Poster) + "\t" +
         OneField(record.Newsgroups) + "\t" + OneField(record.From) + "\n");
  FPosts[messageId] = {record.Poster, record.Newsgroups, OneField(record.From), false};
}

void TPostLedger::Withdrawn(const std::string& messageId) {
  std::lock_guard lock(FLock);
  const auto it = FPosts.find(messageId);
  if (it == FPosts.end() || it->second.Withdrawn) return;
  // If this throws, the flag stays unset and a later call tries again.
  Append(std::string(kWithdrawn) + "\t" + OneField(messageId) + "\n");
  it->second.Withdrawn = true;
}

std::optional<TPostRecord> TPostLedger::Find(const std::string& messageId) const {
  std::lock_guard lock(FLock);
  const auto it = FPosts.find(messageId);
  if (it == FPosts.end()) return std::nullopt;
  // A copy, so it stays usable once the lock is released.
  return it->second;
}
