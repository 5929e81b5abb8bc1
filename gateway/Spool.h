#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/Backend.h"
#include "support/core/Fd.h"

// One file per article in a folder. Each is written under tmp/, flushed and
// renamed into place, so a reader never sees half an article. One spool
// serves one gateway: a second one would take the first one's files under
// tmp/ for a crash's leftovers.
struct TSpoolEntry {
  std::string Name;  // file name, also the page address after /article/
  std::string Newsgroups, Subject, From, Date;  // decoded, as a reader shows them
};

class TSpool : public TArticleBackend {
public:
  // Creates and locks the folder, drops leftovers of a crash; throws EOSError,
  // also when another gateway holds the folder.
  explicit TSpool(std::string folder);

  const std::string& Folder() const { return FFolder; }
  std::string Store(const TArticle& article);  // the new file's name; throws EOSError
  // Stores the article unless one with its Message-ID is there already.
  TPostOutcome Deliver(const TArticle& article) override;
  TFetchOutcome Fetch(const std::string& messageId) override;

  std::vector<TSpoolEntry> List() const;  // newest first
  // The newest kIndexed, kept as articles are stored: the index page reads no files.
  static constexpr std::size_t kIndexed = 50;
  std::vector<TSpoolEntry> Newest() const;
  // Empty when an article could be stored now, else why not (without the folder's path).
  std::string Unwritable() const;
  // Only names the spool itself makes are looked up, so no request can reach
  // outside the folder.
  std::optional<std::string> Read(std::string_view name) const;
  static bool IsArticleName(std::string_view name);

private:
  static std::string Head(const std::string& text);
  static TSpoolEntry Entry(const std::string& name, const std::string& text);
  void Index(TSpoolEntry entry);

  std::string FFolder;
  TFd FFolderLock;  // held while the gateway runs
  mutable std::mutex FLock;
  std::map<std::string, std::string, std::less<>> FMessageIds;  // to the file's name; empty while it is written
  std::deque<TSpoolEntry> FNewest;  // newest first
};

// The gateway's folder for spool and registrations when none is given.
std::string DefaultSpoolFolder();
