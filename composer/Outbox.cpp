/*
 * Keeps waiting messages as files whose names carry their order, and answers when and how to try
 * them again. PutInOutbox writes one file for each batch, and OutboxFiles lists them by name.
 * PostFieldsOf turns the texts read back into request fields, leaving the groups to be passed
 * separately. ServiceUnreachable tells a failure worth waiting for from other results, and
 * RetryDelaySeconds sets the pause that follows.
 */
#include "composer/Outbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "support/core/AtomicFile.h"
#include "support/core/Exceptions.h"
#include "settings/DataFolder.h"
#include "support/core/Texts.h"
#include "support/core/XdgFolders.h"
#include "transport/NetworkErrors.h"

namespace {
constexpr long kServiceUnavailable = 503;
constexpr const char* kExtension = ".PMR";

// Sorts by the time it was queued, then by its batch.
std::string WaitingFileName(std::time_t when, std::size_t batch) {
  // Counts over the whole run, so two messages queued within one second get different names, in
  // the order they were queued.
  static std::atomic<unsigned> serial{0};
  std::tm utc{};
  // UTC keeps the names in order when the local clock changes for summer time.
  gmtime_r(&when, &utc);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  char rest[64];
  // Fixed widths make text order equal number order: serial 4 with batch 1 gives "-00004-001". The
  // remainder holds the serial to five digits.
  std::snprintf(rest, sizeof rest, "-%05u-%03zu", serial++ % 100000, batch);
  return std::string(stamp) + rest + kExtension;
}
}  // namespace

std::string OutboxFolder() {
  const std::string folder = ProgramDataFolder() + "/Outbox";
  MakeFolders(folder);
  return folder;
}

void PutInOutbox(const TMessageTexts& texts, const std::vector<std::string>& batches) {
  const std::string folder = OutboxFolder();
  const std::time_t now = std::time(nullptr);
  for (std::size_t k = 0; k < batches.size(); ++k) {
    TMessageTexts one = texts;
    one.Groups = batches[k];
    std::string path;
    // The serial starts at zero again in each run, so a name may be taken. Each pass draws the
    // next serial, and so another name.
    do path = folder + "/" + WaitingFileName(now, k);
    while (std::filesystem::exists(path));
    if (!WriteFileAtomically(path, EncodeMessageFile(one, true), 0600))
      throw Exception(FormatText(TrText("Outbox", "Cannot put the message in the outbox %1: %2"), {folder, std::strerror(errno)}));
  }
}

std::vector<std::string> OutboxFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(OutboxFolder(), ec))
    if (e.is_regular_file(ec) && e.path().extension() == kExtension) files.push_back(e.path().string());
  // Directory iteration has no set order; the leading time stamp makes sorting by name put the
  // oldest first.
  std::sort(files.begin(), files.end());
  return files;
}

TPostFields PostFieldsOf(const TMessageTexts& texts) {
  TPostFields f;
  f.From = texts.From;
  f.Subject = texts.Subject;
  f.Organization = texts.Organization;
  f.Body = texts.Body;
  f.Signature = texts.Signature;
  f.ReplyTo = texts.ReplyTo;
  f.CC = texts.CC;
  f.OtherHeaders = texts.OtherHeaders;
  return f;
}

bool ServiceUnreachable(const TPostResult& result) {
  if (result.Cancelled) return false;
  if (!result.Error.empty())
    for (const std::uint32_t code : {kInetCannotConnect, kInetNameNotResolved})
      // The network layer raises its texts as the user reads them.
      if (const char* text = InetErrorText(code); text && result.Error == TrText("NetworkErrors", text)) return true;
  return result.Error.empty() && result.Status == kServiceUnavailable;
}

int RetryDelaySeconds(int failures) {
  int delay = kFirstRetrySeconds;
  // One failure gives 30 s, two 60, five 480; six would give 960 and is cut to 900. Stopping at
  // the limit also keeps a long run of failures from overflowing the int.
  for (int i = 1; i < failures && delay < kLastRetrySeconds; ++i) delay *= 2;
  return std::min(delay, kLastRetrySeconds);
}
