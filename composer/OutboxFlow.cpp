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
      std::remove(file.c_str());
    } catch (const std::exception&) {
      // Kept in the outbox: a resend is taken once by the service.
    }
    return true;
  }
  // Unknown outcomes and failures without a page are tried again: the
  // service's resend key gives a resend its first Message-ID.
  if (outcome == TSendOutcome::Unknown || result.Answer.empty()) return false;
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
