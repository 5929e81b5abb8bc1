/*
 * Takes the composer's message through preview, sending, queueing and replacement of a sent
 * article. The public entry points run the size limit or the pre-send checks as each needs, then
 * hand over to PreviewMessage, SendMessage or QueueBatches. Sending splits the newsgroups into
 * batches and posts one request for each, showing the service's answer before the next. FBusy is
 * set while a preview or send runs, and FReplaces turns a send into a replacement. The recovery
 * copy is written before a request and discarded only once the outbox or the sent copies hold the
 * whole message.
 */
#include "composer/PostingFlow.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <utility>

#include "support/DialogSeam.h"
#include "support/core/FileStrings.h"
#include "transport/ScratchFiles.h"
#include "transport/PostRunner.h"
#include "transport/SendOutcome.h"
#include "composer/ComposerSenders.h"
#include "composer/ComposerView.h"
#include "composer/RecoveryCopy.h"
#include "composer/SendChecks.h"
#include "composer/Outbox.h"
#include "composer/SentArticles.h"
#include "composer/SentWindow.h"
#include "composer/OutboxFlow.h"
#include "composer/PostChecks.h"
#include "composer/SentMessages.h"
#include "transport/ProgressDialog.h"
#include "support/core/Texts.h"

namespace {

// Shares the limit of the checks in PostChecks.cpp, so the number of articles announced there
// matches the batches made here.
constexpr int kBatchSize = kMaxGroupsPerArticle;

// Only marked for translation here; TrText looks the text up at the point of use and has to name
// the same context.
constexpr const char* kQueuedNote = TEXT_NOOP("ComposerPosting", "The message waits in the outbox");
constexpr const char* kUnreachableNote =
    TEXT_NOOP("ComposerPosting", "Corvalen cannot be reached: the message waits in the outbox");

// Marks a flow's run, so that the outbox does not start a request meanwhile.
class TPostingFlag {
public:
  // The earlier value is put back instead of false, so a flag set inside another flag's lifetime
  // does not end the outer one early.
  explicit TPostingFlag(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TPostingFlag() { FFlag = FWas; }
  TPostingFlag(const TPostingFlag&) = delete;
  TPostingFlag& operator=(const TPostingFlag&) = delete;

private:
  bool& FFlag;
  bool FWas;
};

constexpr const char* kNotPostedNote = TEXT_NOOP("ComposerPosting", "Not posted: the message is kept");
constexpr const char* kEmptyAnswerNote =
    TEXT_NOOP("ComposerPosting", "The service sent an empty answer: the message is kept");

// The message as this batch carried it, once the service has it; a resend it
// already had adds no second copy. A copy that cannot be kept never stops the send.
void KeepSentCopy(TComposerView& view, const std::string& newsgroups, TSendOutcome outcome,
                  const std::string& messageId) {
  TMessageTexts texts = view.MessageTexts();
  texts.Groups = newsgroups;
  // The signature comes from PostFields, where it is empty when kept out of the message, so the
  // copy shows what was sent.
  texts.Signature = view.PostFields().Signature;
  try {
    // An article the service already had is still stored when no copy with its message id is
    // found.
    if (outcome == TSendOutcome::AlreadyPosted && !FindSentCopy(messageId).empty()) return;
    StoreSentMessage(texts, std::time(nullptr), messageId);
  } catch (const std::exception&) {
    view.ShowStatusNote(TrText("ComposerPosting", "No copy of the sent message kept!"));
  }
}

}  // namespace

TPostingFlow::TPostingFlow(TComposerView& view, TComposerSenders& senders, TRecoveryCopy& recovery, TOutboxFlow& outbox,
                           TSendChecks& checks, QObject* parent)
    : QObject(parent), FView(view), FSenders(senders), FRecovery(recovery), FOutbox(outbox), FChecks(checks) {}

void TPostingFlow::RememberSender() {
  FSenders.Remember();
  FView.UpdateCommandState();
}

// Emits Refused when the user declines, so callers only have to return.
bool TPostingFlow::ConfirmSend() {
  if (FChecks.Confirm()) return true;
  emit Refused();
  return false;
}

bool TPostingFlow::RefusedAsTooBig(const std::string& context) {
  // Told by the document's counts, before the body is read, checked, copied or encoded.
  if (!BodyCannotFit(FView.BodyCharacters())) return false;
  ShowErrorBox(context + BodyTooBigText());
  emit Refused();
  return true;
}

void TPostingFlow::Preview() {
  RememberSender();
  if (RefusedAsTooBig(TrText("ComposerPosting", "Message preview error: "))) return;
  // The checks are asked about only after the preview window has returned the choice to send.
  if (PreviewMessage() && ConfirmSend()) SendMessage();
}

void TPostingFlow::SendLater() {
  if (!ConfirmSend()) return;
  RememberSender();
  try {
    // Batches can throw on an empty group name, which the handler below reports; QueueBatches
    // shows its own error and returns false, so no note claims the message is waiting.
    if (QueueBatches(Batches())) FView.ShowStatusNote(TrText("ComposerPosting", kQueuedNote));
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Error sending message: ") + e.what());
  }
}

std::vector<std::string> TPostingFlow::Batches() {
  TGroupList& groups = FView.Groups();
  const int n = groups.GroupCount();
  std::vector<std::string> batches;
  // Nine groups become batches of 4, 4 and 1, in the list's sorted order and not the order typed.
  // No groups give no batches.
  for (int first = 0; first < n; first += kBatchSize) {
    std::string newsgroups;
    for (int i = first; i < std::min(n, first + kBatchSize); ++i) {
      if (i > first) newsgroups += ',';
      newsgroups += groups.GroupAt(i);
    }
    batches.push_back(newsgroups);
  }
  return batches;
}

// The outbox holds the message from now on, so the recovery copy goes.
bool TPostingFlow::QueueBatches(const std::vector<std::string>& batches) {
  TMessageTexts texts = FView.MessageTexts();
  texts.Signature = FView.PostFields().Signature;
  try {
    FOutbox.Queue(texts, batches);
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Error sending message: ") + e.what());
    return false;
  }
  // Reached only when Queue has not thrown; after a failure the recovery copy stays.
  FRecovery.Discard();
  emit Queued();
  return true;
}

void TPostingFlow::OpenSentCopy(const std::string& file) {
  if (!FView.MayReplaceMessage()) return;
  TMessageTexts texts = FView.MessageTexts();
  try {
    if (!ReadMessageFile(file, texts)) throw Exception(FormatText(TrText("ComposerPosting", "Not a message file: %1"), {file}));
    // Both reads work on local texts, so a failure leaves the composer's message as it was. The id
    // is set last and keeps its earlier value if reading fails.
    FOpenedSentId = SentMessageId(LoadFileString(file));
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Error loading message: ") + e.what());
    return;
  }
  FView.SetMessageTexts(texts, true);
  // Has to follow SetMessageTexts, so that the freshly loaded copy counts as unmodified.
  FView.SetModified(false);
  if (!FOpenedSentId.empty()) FView.ShowStatusNote(TrText("ComposerPosting", "Send as replacement puts the corrected article in place of the sent one"));
}

void TPostingFlow::SendAsReplacement(const std::string& messageId) {
  if (messageId.empty() || !ConfirmSend()) return;
  RememberSender();
  // Read by SendMessage during this one run and cleared afterwards, so that the next ordinary send
  // does not replace the article again.
  FReplaces = messageId;
  SendMessage();
  FReplaces.clear();
}

void TPostingFlow::Send() {
  if (RefusedAsTooBig(TrText("ComposerPosting", "Error sending message: "))) {
    // An oversized message skips the checks, but its sender is still remembered.
    RememberSender();
    return;
  }
  if (!ConfirmSend()) return;
  RememberSender();
  SendMessage();
}

TPostResult TPostingFlow::RunPostRequest(const std::string& body) { return RunPostOrRaise(body); }

bool TPostingFlow::PreviewMessage() {
  const TPostingFlag posting(FBusy);
  // The web view loads while the service answers.
  Dialogs().PrepareWebResult();
  FRecovery.WriteNow();
  try {
    const TScratchDir folder(kScratchPrefix);
    const std::string page = JoinPath(folder.Path, "preview.htm");
    TProgressScope progress(TrText("ComposerPosting", "Previewing message..."));
    SetProgressText(TrText("ComposerPosting", "Formatting message..."));
    const TPostResult result = RunPostRequest(MakePreviewRequest(FView.Groups(), FView.PostFields()));
    const std::string& answer = result.Answer;
    // Cancelled: back to editing without a word; nothing from the service is said.
    if (answer.empty()) {
      if (!result.Cancelled) FView.ShowStatusNote(TrText("ComposerPosting", kEmptyAnswerNote));
      return false;
    }
    SetProgressText(TrText("ComposerPosting", "Generating result..."));
    SaveFileString(page, answer);
    progress.Hide();
    // True only if the user chose to send. The page's folder stays in scope until the window
    // returns, and the title names the same first group that the request carried.
    return Dialogs().ShowWebResult(page, false, TrText("ComposerPosting", "Send a message"),
                                   TrText("ComposerPosting", "Return to editing"),
                                   FormatText(TrText("ComposerPosting", "Preview: %1"), {FView.Groups().GroupAt(0)}));
  } catch (const EAbort&) {
    // Caught ahead of the general handler, so an abort ends without an error box.
    return false;
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Message preview error: ") + e.what());
    return false;
  }
}

void TPostingFlow::SendMessage() {
  const TPostingFlag posting(FBusy);
  Dialogs().PrepareWebResult();
  FRecovery.WriteNow();
  try {
    const TScratchDir folder(kScratchPrefix);
    const std::string page = JoinPath(folder.Path, "send.htm");
    // Split once, so the numbering in the titles and the remainder handed to the outbox refer to
    // the same division.
    const std::vector<std::string> all = Batches();
    const int batches = static_cast<int>(all.size());
    bool allPosted = true;
    for (int k = 0; k < batches; ++k) {
      const std::string& newsgroups = all[static_cast<std::size_t>(k)];
      TProgressScope progress(TrText("ComposerPosting", "Sending a message..."));
      SetProgressText(TrText("ComposerPosting", "Formatting request..."));
      // A replacement goes out with its first batch.
      const std::string body = MakePostRequest(FView.PostFields(), newsgroups, false);
      // With nine groups and a replacement, only the first of the three requests carries the
      // replaced id; the other two go out as ordinary articles.
      const TPostResult result = RunPost(k == 0 && !FReplaces.empty() ? WithReplacement(body, FReplaces) : body);
      // Batches the service has had stay sent; this one and the rest wait. A
      // replacement does not wait: by then the article may be gone already.
      if (FReplaces.empty() && ServiceUnreachable(result)) {
        progress.Hide();
        // If the second of three batches cannot be sent, the second and third are queued and the
        // first is not repeated.
        if (QueueBatches(std::vector<std::string>(all.begin() + k, all.end())))
          FView.ShowStatusNote(TrText("ComposerPosting", kUnreachableNote));
        return;
      }
      // Stands after the unreachable test, since throwing first would bypass the queue. A
      // replacement that cannot reach the service gets no queueing and continues to this point.
      if (!result.Error.empty()) throw Exception(result.Error);
      const TSendOutcome outcome = SendOutcome(result);
      if (outcome == TSendOutcome::Empty) {
        if (!result.Cancelled) FView.ShowStatusNote(TrText("ComposerPosting", kEmptyAnswerNote));
        return;
      }
      if (IsPosted(outcome)) {
        KeepSentCopy(FView, newsgroups, outcome, result.Head.MessageId);
      } else {
        FView.ShowStatusNote(TrText("ComposerPosting", kNotPostedNote));
        // Said once for the message, whichever of its batches the service refused.
        if (std::exchange(allPosted, false)) emit Refused();
      }
      // Every batch is posted: the sent copies hold the message now.
      if (k == batches - 1 && allPosted) {
        // Stopping after batch 1 of 2 never gets here, so the recovery copy remains and Posted is
        // not emitted. For the last batch this happens before its answer is shown, whichever
        // button closes the window.
        FRecovery.Discard();
        emit Posted();
      }
      const std::string& answer = result.Answer;
      SetProgressText(TrText("ComposerPosting", "Generating output..."));
      SaveFileString(page, answer);
      progress.Hide();
      const std::string title = FormatText(TrText("ComposerPosting", "Answer %1 of %2: %3"),
                                           {std::to_string(k + 1), std::to_string(batches), newsgroups});
      // Choosing to stop leaves the batches already posted as they are and does not queue the
      // rest.
      if (!Dialogs().ShowWebResult(page, false, TrText("ComposerPosting", "Close window and send rest if available"),
                                   TrText("ComposerPosting", "Close window and stop sending"), title))
        return;
    }
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Error sending message: ") + e.what());
  }
}
