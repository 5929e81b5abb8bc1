// The composer window's Preview and Send buttons and the flows they run.
#include "composer/ComposerWindow.h"

#include <QTextDocument>

#include <algorithm>
#include <ctime>
#include <exception>

#include "support/DialogSeam.h"
#include "transport/ScratchFiles.h"
#include "transport/PostRunner.h"
#include "composer/ComposerSenders.h"
#include "composer/PostChecks.h"
#include "composer/SentMessages.h"
#include "transport/ProgressDialog.h"
#include "support/core/Texts.h"

namespace {

constexpr int kBatchSize = kMaxGroupsPerArticle;

void Remember(TComposerWindow* form) {
  RememberSender(form->Senders(), form->Senders().SenderProfiles);
}

// The message as this batch carried it; a copy that cannot be kept never stops the send.
void KeepSentCopy(TComposerWindow* form, const std::string& newsgroups) {
  TMessageTexts texts = form->MessageTexts();
  texts.Groups = newsgroups;
  texts.Signature = form->PostFields().Signature;
  try {
    StoreSentMessage(texts, std::time(nullptr));
  } catch (const std::exception&) {
    form->ShowStatusNote(TrText("ComposerPosting", "No copy of the sent message kept!"));
  }
}

}  // namespace

bool TComposerWindow::RefusedAsTooBig(const std::string& context) {
  // Told by the document's counts, before the body is read, checked, copied or encoded.
  const QTextDocument* body = BodyMemo->document();
  if (!BodyCannotFit(static_cast<std::size_t>(body->characterCount() - body->blockCount()))) return false;
  ShowErrorBox(context + BodyTooBigText());
  return true;
}

void TComposerWindow::PreviewBtnClick() {
  // Before the flow, so that a failed or cancelled send still remembers it.
  Remember(this);
  UpdateCommandState();
  if (RefusedAsTooBig(TrText("ComposerPosting", "Message preview error: "))) return;
  if (PreviewMessageFlow() && ConfirmSend()) SendMessageFlow();
}

void TComposerWindow::SendBtnClick() {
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

std::string TComposerWindow::RunPostRequest(const std::string& body) { return RunPostOrRaise(body); }

bool TComposerWindow::PreviewMessageFlow() {
  // The web view loads while the service answers.
  Dialogs().PrepareWebResult();
  FRecovery.WriteNow();
  try {
    const TScratchDir folder(kScratchPrefix);
    const std::string page = JoinPath(folder.Path, "preview.htm");
    TProgressScope progress(TrText("ComposerPosting", "Previewing message..."));
    SetProgressText(TrText("ComposerPosting", "Formatting message..."));
    const std::string answer = RunPostRequest(MakePreviewRequest());
    // Cancelled, or the service sent nothing: back to editing without a word.
    if (answer.empty()) return false;
    SetProgressText(TrText("ComposerPosting", "Generating result..."));
    SaveFileString(page, answer);
    progress.Hide();
    return Dialogs().ShowWebResult(page, false, TrText("ComposerPosting", "Send a message"),
                                   TrText("ComposerPosting", "Return to editing"));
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
    const int batches = (n - 1) / kBatchSize + 1;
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
      const std::string answer = RunPostRequest(MakePostRequest(newsgroups, false));
      if (answer.empty()) return;
      KeepSentCopy(this, newsgroups);
      // Every batch reached the service: the sent copies hold the message now.
      if (k == batches - 1) FRecovery.Discard();
      SetProgressText(TrText("ComposerPosting", "Generating output..."));
      SaveFileString(page, answer);
      progress.Hide();
      if (!Dialogs().ShowWebResult(page, false, TrText("ComposerPosting", "Close window and send rest if available"),
                                   TrText("ComposerPosting", "Close window and stop sending")))
        return;
    }
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowErrorBox(TrText("ComposerPosting", "Error sending message: ") + e.what());
  }
}
