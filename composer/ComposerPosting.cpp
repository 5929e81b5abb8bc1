// The composer window's Preview and Send buttons and the flows they run.
#include "composer/ComposerWindow.h"

#include <QTextDocument>

#include <algorithm>
#include <ctime>
#include <exception>

#include "support/DialogSeam.h"
#include "transport/ScratchFiles.h"
#include "transport/PostRunner.h"
#include "transport/SendOutcome.h"
#include "composer/ComposerSenders.h"
#include "composer/PostChecks.h"
#include "composer/SentMessages.h"
#include "transport/ProgressDialog.h"
#include "support/core/Texts.h"

namespace {

// Most newsgroups one request carries; SendMessageFlow cuts a longer list into runs of this size
// and sends a request for each.
constexpr int kBatchSize = kMaxGroupsPerArticle;

void Remember(TComposerWindow* form) {
  RememberAndSaveSender(form->Senders(), form->Senders().SenderProfiles);
}

constexpr const char* kNotPostedNote = TEXT_NOOP("ComposerPosting", "Not posted: the message is kept");
constexpr const char* kEmptyAnswerNote =
    TEXT_NOOP("ComposerPosting", "The service sent an empty answer: the message is kept");

// The message as this batch carried it, once the service has it; a resend it
// already had adds no second copy. A copy that cannot be kept never stops the send.
void KeepSentCopy(TComposerWindow* form, const std::string& newsgroups, TSendOutcome outcome,
                  const std::string& messageId) {
  // The window's texts as they stand, with two fields replaced: the groups of this batch only, and
  // the signature from PostFields, which is empty while the box is unticked.
  TMessageTexts texts = form->MessageTexts();
  texts.Groups = newsgroups;
  texts.Signature = form->PostFields().Signature;
  try {
    // A message the service already had is looked up by its id first; if no copy of it was kept
    // before, one is stored now.
    if (outcome == TSendOutcome::AlreadyPosted && !FindSentCopy(messageId).empty()) return;
    StoreSentMessage(texts, std::time(nullptr), messageId);
  } catch (const std::exception&) {
    form->ShowStatusNote(TrText("ComposerPosting", "No copy of the sent message kept!"));
  }
}

}  // namespace

// Returns true when the body is refused, and the user has then been told; `context` opens the
// error text.
bool TComposerWindow::RefusedAsTooBig(const std::string& context) {
  // Told by the document's counts, before the body is read, checked, copied or encoded.
  const QTextDocument* body = BodyMemo->document();
  // characterCount() includes one separator per block, the last block too: "ab" and "cd" on two
  // lines give 6 - 2 = 4, and an empty body 1 - 1 = 0, so the cast never sees a negative number.
  if (!BodyCannotFit(static_cast<std::size_t>(body->characterCount() - body->blockCount()))) return false;
  ShowErrorBox(context + BodyTooBigText());
  return true;
}

void TComposerWindow::PreviewBtnClick() {
  // Before the flow, so that a failed or cancelled send still remembers it.
  Remember(this);
  UpdateCommandState();
  if (RefusedAsTooBig(TrText("ComposerPosting", "Message preview error: "))) return;
  // The preview flow is true only when its result window reports that the user chose to send; the
  // checks come after that, and a no at either point posts nothing.
  if (PreviewMessageFlow() && ConfirmSend()) SendMessageFlow();
}

void TComposerWindow::SendBtnClick() {
  // The size comes first because ConfirmSend copies the whole body. A refusal still remembers the
  // sender, while a no to the checks below returns before that.
  if (RefusedAsTooBig(TrText("ComposerPosting", "Error sending message: "))) {
    Remember(this);
    UpdateCommandState();
    return;
  }
  if (!ConfirmSend()) return;
  Remember(this);
  UpdateCommandState();
  SendMessageFlow();
}

TPostResult TComposerWindow::RunPostRequest(const std::string& body) { return RunPostOrRaise(body); }

bool TComposerWindow::PreviewMessageFlow() {
  // The web view loads while the service answers.
  Dialogs().PrepareWebResult();
  // Written before the request, so that a crash while waiting leaves a copy to offer at the next
  // start.
  FRecovery.WriteNow();
  try {
    const TScratchDir folder(kScratchPrefix);
    const std::string page = JoinPath(folder.Path, "preview.htm");
    TProgressScope progress(TrText("ComposerPosting", "Previewing message..."));
    SetProgressText(TrText("ComposerPosting", "Formatting message..."));
    const TPostResult result = RunPostRequest(MakePreviewRequest());
    const std::string& answer = result.Answer;
    // Cancelled: back to editing without a word; nothing from the service is said.
    if (answer.empty()) {
      if (!result.Cancelled) ShowStatusNote(TrText("ComposerPosting", kEmptyAnswerNote));
      return false;
    }
    SetProgressText(TrText("ComposerPosting", "Generating result..."));
    SaveFileString(page, answer);
    // Taken down before the result window opens; the end of the scope would come only after that
    // window is closed.
    progress.Hide();
    return Dialogs().ShowWebResult(page, false, TrText("ComposerPosting", "Send a message"),
                                   TrText("ComposerPosting", "Return to editing"),
                                   FormatText(TrText("ComposerPosting", "Preview: %1"), {GroupAt(0)}));
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Message preview error: ") + e.what());
    return false;
  }
}

void TComposerWindow::SendMessageFlow() {
  Dialogs().PrepareWebResult();
  FRecovery.WriteNow();
  try {
    const TScratchDir folder(kScratchPrefix);
    const std::string page = JoinPath(folder.Path, "send.htm");
    const int n = GroupCount();
    // Rounds up: were the batch size 10, 23 groups would give 22 / 10 + 1 = 3 batches of 10, 10
    // and 3, and 10 groups 9 / 10 + 1 = 1.
    const int batches = (n - 1) / kBatchSize + 1;
    // Cleared by one refused batch and never set again, so the recovery copy goes only at the last
    // batch with all of them posted; stopping early keeps it.
    bool allPosted = true;
    for (int k = 0; k < batches; ++k) {
      const int first = kBatchSize * k;
      const int m = std::min(kBatchSize, n - first);
      std::string newsgroups;
      for (int i = first; i < first + m; ++i) {
        if (i > first) newsgroups += ',';
        newsgroups += GroupAt(i);
      }
      TProgressScope progress(TrText("ComposerPosting", "Sending a message..."));
      SetProgressText(TrText("ComposerPosting", "Formatting request..."));
      const TPostResult result = RunPostRequest(MakePostRequest(newsgroups, false));
      const TSendOutcome outcome = SendOutcome(result);
      // There is no page to show: the remaining batches are dropped too, and the recovery copy
      // stays.
      if (outcome == TSendOutcome::Empty) {
        if (!result.Cancelled) ShowStatusNote(TrText("ComposerPosting", kEmptyAnswerNote));
        return;
      }
      if (IsPosted(outcome)) {
        KeepSentCopy(this, newsgroups, outcome, result.Head.MessageId);
      } else {
        // A refusal does not end the loop: its answer is shown below and the user decides about
        // the rest.
        allPosted = false;
        ShowStatusNote(TrText("ComposerPosting", kNotPostedNote));
      }
      // Every batch is posted: the sent copies hold the message now.
      if (k == batches - 1 && allPosted) FRecovery.Discard();
      const std::string& answer = result.Answer;
      SetProgressText(TrText("ComposerPosting", "Generating output..."));
      SaveFileString(page, answer);
      progress.Hide();
      const std::string title = FormatText(TrText("ComposerPosting", "Answer %1 of %2: %3"),
                                           {std::to_string(k + 1), std::to_string(batches), newsgroups});
      if (!Dialogs().ShowWebResult(page, false, TrText("ComposerPosting", "Close window and send rest if available"),
                                   TrText("ComposerPosting", "Close window and stop sending"), title))
        return;
    }
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Error sending message: ") + e.what());
  }
}
