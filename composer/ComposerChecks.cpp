// The composer window's checks before a message is sent.
#include "composer/ComposerWindow.h"

#include "composer/ComposerSpelling.h"
#include "composer/PostChecks.h"
#include "support/DialogSeam.h"

bool TComposerWindow::ConfirmSend() {
  const TPostFields fields = PostFields();
  TPostCheckInput input;
  input.From = fields.From;
  input.Groups = GroupEdit->Text();
  input.Subject = fields.Subject;
  input.Body = fields.Body;
  input.Signature = fields.Signature;
  input.SubjectPlaceholder = Shown(kSubjectPlaceholder);
  input.BodyPlaceholder = Shown(kBodyPlaceholder);
  // Only a send right after the start finds the dictionary still being read.
  Spelling->FinishLoading();
  input.SubjectMisspellings = Spelling->SubjectMisspellings();
  const std::string question = PostCheckQuestion(PostFindings(input));
  return question.empty() || AskConfirmation(question, TMsgButtons::YesNo) == TModalResult::Yes;
}
