/*
 * Gathers the message's fields and the placeholder texts for the post checks, and turns their
 * findings into at most one question.
 */
#include "composer/SendChecks.h"

#include "composer/ComposerView.h"
#include "composer/PostChecks.h"
#include "support/DialogSeam.h"

bool TSendChecks::Confirm() {
  const TPostFields fields = FView.PostFields();
  TPostCheckInput input;
  input.From = fields.From;
  input.Groups = FView.GroupsText();
  input.Subject = fields.Subject;
  input.Body = fields.Body;
  input.Signature = fields.Signature;
  input.SubjectPlaceholder = TComposerView::Shown(TComposerView::kSubjectPlaceholder);
  input.BodyPlaceholder = TComposerView::Shown(TComposerView::kBodyPlaceholder);
  input.SubjectMisspellings = FView.SubjectMisspellings();
  const std::string question = PostCheckQuestion(PostFindings(input));
  // No findings give an empty question, which passes without a dialog. Any answer but Yes emits
  // Declined before false is returned.
  if (question.empty() || AskConfirmation(question, TMsgButtons::YesNo) == TModalResult::Yes) return true;
  emit Declined();
  return false;
}
