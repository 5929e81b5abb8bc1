#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Which poster posted which article, so that only that poster can cancel or
// supersede it. Each change is one line appended to a file and flushed before
// the answer goes out, so a restart keeps it; a torn last line is skipped.
struct TPostRecord {
  std::string Poster;      // the Cancel-Lock name of who posted it
  std::string Newsgroups;  // as posted, for the cancel
  std::string From;        // the From field's value as posted (unfolded)
  bool Withdrawn = false;  // cancelled or superseded
};

class TPostLedger {
public:
  explicit TPostLedger(std::string file);

  // Throws EOSError when it cannot be written down.
  void Posted(const std::string& messageId, const TPostRecord& record);
  void Withdrawn(const std::string& messageId);
  std::optional<TPostRecord> Find(const std::string& messageId) const;

private:
  void Append(const std::string& line);

  std::string FFile;
  mutable std::mutex FLock;
  std::map<std::string, TPostRecord, std::less<>> FPosts;
};
