#include "composer/OutboxFlow.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "composer/Outbox.h"
#include "composer/SentMessages.h"
#include "support/DialogSeam.h"
#include "support/core/Texts.h"
#include "transport/PostRunner.h"
#include "transport/ScratchFiles.h"
#include "transport/SendOutcome.h"
#include "support/core/FileStrings.h"

namespace {
constexpr int kBusyRetrySeconds = 5;
constexpr int kStartDelayMs = 1000;
// Inside the service's 15 minutes in which a resent form keeps its Message-ID.
constexpr std::time_t kSafeResendSeconds = 14 * 60;
}  // namespace

TOutboxFlow::TOutboxFlow(std::function<bool()> busy, QObject* parent) : QObject(parent), FBusy(std::move(busy)) {
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TOutboxFlow::SendWaiting);
}

int TOutboxFlow::Waiting() const { return static_cast<int>(OutboxFiles().size()); }

void TOutboxFlow::Queue(const TMessageTexts& texts, const std::vector<std::string>& batches) {
  PutInOutbox(texts, batches);
  emit WaitingChanged(Waiting());
  if (!FTimer.isActive()) Schedule(RetryDelaySeconds(FFailures + 1));
}

void TOutboxFlow::Start() {
  const int waiting = Waiting();
  emit WaitingChanged(waiting);
  if (waiting > 0) FTimer.start(kStartDelayMs);
}

void TOutboxFlow::Schedule(int seconds) { FTimer.start(seconds * 1000); }

void TOutboxFlow::SendWaiting() {
  if (FSending) return;
  if (FBusy && FBusy()) {
    Schedule(kBusyRetrySeconds);
    return;
  }
  FSending = true;
  bool reached = true;
  for (const std::string& file : OutboxFiles()) {
    if (FRefused.count(file)) continue;
    if (!SendOne(file)) {
      reached = false;
      break;
    }
  }
  FSending = false;
  FFailures = reached ? 0 : FFailures + 1;
  const int waiting = Waiting();
  emit WaitingChanged(waiting);
  if (!reached) Schedule(RetryDelaySeconds(FFailures));
}

bool TOutboxFlow::SendOne(const std::string& file) {
  TMessageTexts texts;
  try {
    // Taken out meanwhile: not sent.
    if (!ReadMessageFile(file, texts)) return true;
  } catch (const std::exception&) {
    return true;
  }
  const TPostResult result = RunPost(MakePostRequest(PostFieldsOf(texts), texts.Groups, false));
  if (ServiceUnreachable(result)) return false;
  const TSendOutcome outcome = SendOutcome(result);
  if (IsPosted(outcome)) {
    try {
      if (outcome != TSendOutcome::AlreadyPosted || FindSentCopy(result.Head.MessageId).empty())
        StoreSentMessage(texts, std::time(nullptr), result.Head.MessageId);
    } catch (const std::exception&) {
      // Posted all the same: kept, a later try could post it twice.
    }
    std::remove(file.c_str());
    FUnknownSince.erase(file);
    return true;
  }
  // Unknown outcomes and failures without a page are tried again while the
  // service's resend key still gives a resend its first Message-ID; after
  // that a resend could post it twice, so the page is shown instead.
  const std::time_t now = std::time(nullptr);
  const std::time_t since = FUnknownSince.try_emplace(file, now).first->second;
  if ((outcome == TSendOutcome::Unknown || result.Answer.empty()) && now - since < kSafeResendSeconds) return false;
  FUnknownSince.erase(file);
  if (result.Answer.empty()) {
    FRefused.insert(file);
    ShowErrorBox(FormatText(TrText("OutboxFlow", "A waiting message was not sent: %1"), {result.Error}));
    return true;
  }
  FRefused.insert(file);
  try {
    const TScratchDir folder(kScratchPrefix);
    const std::string page = JoinPath(folder.Path, "send.htm");
    SaveFileString(page, result.Answer);
    Dialogs().ShowWebResult(page, false, TrText("OutboxFlow", "Close window"), TrText("OutboxFlow", "Close window"));
  } catch (const std::exception&) {
  }
  return true;
}
