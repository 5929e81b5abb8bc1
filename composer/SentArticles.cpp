/*
 * Reads the copies in the Sent folder and asks the service to withdraw or replace the articles
 * they stand for. The Message-ID stored in a copy is the link: SentEntries lists it with the
 * texts, and CancelRequest and WithReplacement put it into a form. CancelSentArticle goes from
 * file to question to request, and turns the service's answer into true or false. RunCancelCommand
 * does the same from the command line.
 */
#include "composer/SentArticles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "composer/PostRequest.h"
#include "composer/SentMessages.h"
#include "settings/ProgramConfig.h"
#include "support/DialogSeam.h"
#include "support/core/Texts.h"
#include "support/core/FileStrings.h"
#include "transport/PostRunner.h"
#include "transport/PostingWorker.h"
#include "transport/ScratchFiles.h"
#include "transport/SendOutcome.h"
#include "transport/ServiceConnection.h"

namespace {
constexpr const char* kCancelPrefix = "Error cancelling article: ";
std::string CancelPrefix() { return TrText("SentArticles", kCancelPrefix); }
}  // namespace

std::vector<TSentEntry> SentEntries() {
  std::vector<TSentEntry> entries;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(SentFolder(), ec)) {
    TSentEntry s;
    s.File = e.path().string();
    try {
      // Whether the reader answers false or throws, only this file is left out. A copy without a
      // Message-ID stays, with MessageId empty.
      if (!ReadMessageFile(s.File, s.Texts)) continue;
      s.MessageId = SentMessageId(LoadFileString(s.File));
    } catch (const std::exception&) {
      continue;
    }
    struct stat st{};
    // When stat fails, When stays 0 and the entry sorts to the end.
    if (::stat(s.File.c_str(), &st) == 0) s.When = st.st_mtime;
    entries.push_back(std::move(s));
  }
  // Equal times fall back to the path, descending, so the order does not hang on how the folder is
  // read.
  std::sort(entries.begin(), entries.end(),
            [](const TSentEntry& a, const TSentEntry& b) { return a.When != b.When ? a.When > b.When : a.File > b.File; });
  return entries;
}

std::string CancelRequest(const std::string& messageId) { return "ID=" + FormEncode(messageId); }

// Only the Message-ID is encoded here; postRequest must already be an encoded form with at least
// one field, as "&" follows it directly.
std::string WithReplacement(const std::string& postRequest, const std::string& messageId) {
  return postRequest + "&SU=" + FormEncode(messageId);
}

bool CancelSentArticle(const std::string& file) {
  TMessageTexts texts;
  std::string id;
  try {
    if (!ReadMessageFile(file, texts)) throw Exception(FormatText(TrText("SentArticles", "Not a message file: %1"), {file}));
    id = SentMessageId(LoadFileString(file));
  } catch (const std::exception& e) {
    ShowErrorBox(CancelPrefix() + e.what());
    return false;
  }
  // Checked before the question, so nobody is asked to confirm a cancel that could not name its
  // article.
  if (id.empty()) {
    ShowErrorBox(CancelPrefix() + TrText("SentArticles", "this copy holds no Message-ID, so the article cannot be named."));
    return false;
  }
  const std::string question =
      FormatText(TrText("SentArticles", "Cancel the article \"%1\" in %2?\r\rIt is withdrawn from the news for every reader. (%3)"),
                 {texts.Subject, texts.Groups, id});
  if (AskConfirmation(question, TMsgButtons::YesNo) != TModalResult::Yes)
    return false;
  try {
    const TPostResult result = RunPostOrRaise(CancelRequest(id), kCancelPage);
    if (result.Answer.empty()) return false;  // stopped
    // AlreadyPosted counts as success too; any other outcome shows the service's page and ends in
    // false.
    if (SendOutcome(result) == TSendOutcome::Posted || SendOutcome(result) == TSendOutcome::AlreadyPosted) return true;
    // The service's own page says why: another registration's, unknown, already gone.
    const TScratchDir folder(kScratchPrefix);
    const std::string page = JoinPath(folder.Path, "cancel.htm");
    SaveFileString(page, result.Answer);
    Dialogs().ShowWebResult(page, false, TrText("SentArticles", "Close window"), TrText("SentArticles", "Close window"));
  } catch (const std::exception& e) {
    ShowErrorBox(CancelPrefix() + e.what());
  }
  return false;
}

// The settings and the user agent are set before the request goes out. A declined question gives
// 1, just as a failure does.
int RunCancelCommand(const std::string& file) {
  ProgramConfig().Load();
  InetUserAgent = "Pellomar 1.0";
  if (!CancelSentArticle(file)) return 1;
  std::printf("%s\n", FormatText(TrText("SentArticles", "The article of %1 was cancelled."), {file}).c_str());
  return 0;
}
