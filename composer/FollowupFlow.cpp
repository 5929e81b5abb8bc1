/*
 * Opens the composer on what a news target names. Open hands an article to FollowUp and a group to
 * NewToGroup; both take the window's present texts, replace only the fields they fill and write
 * the set back with its headers, so the other fields keep what they held. FollowUp checks, fetches
 * and parses before it touches the window, so a false return leaves the message as it was.
 */
#include "composer/FollowupFlow.h"

#include "composer/Followup.h"
#include "support/DialogSeam.h"
#include "support/LinkLabel.h"
#include "support/core/MessageId.h"
#include "support/core/StrUtils.h"
#include "support/core/Texts.h"

namespace {

std::string UrlEncoded(std::string_view s) { return PercentEncoded(s, IsUrlUnreserved); }

// Expects bare LF line ends: a CR already standing before an LF would come out doubled.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

}  // namespace

TFollowupFlow::TFollowupFlow(TMessageWindow& view, std::function<void()> caretBelow, TFetch fetch)
    : FView(view), FCaretBelow(std::move(caretBelow)), FFetch(fetch ? std::move(fetch) : TFetch(RunFetch)) {}

std::string TFollowupFlow::ArticlePath(const std::string& messageId) { return "/article.xp?id=" + UrlEncoded(messageId); }

bool TFollowupFlow::Open(const TNewsTarget& target) {
  switch (target.Kind) {
    case TNewsTarget::TKind::Article: return FollowUp(target.Value);
    case TNewsTarget::TKind::Group: NewToGroup(target.Value); return true;
    case TNewsTarget::TKind::None: break;
  }
  return false;
}

void TFollowupFlow::NewToGroup(const std::string& group) {
  TMessageTexts texts = FView.MessageTexts();
  texts.Groups = group;
  FView.SetMessageTexts(texts, true);
}

bool TFollowupFlow::FollowUp(const std::string& messageId) {
  // The identifier goes into the request path, so a malformed one ends here, with no fetch and no
  // error box.
  if (!IsValidMessageId(messageId)) return false;
  const TPostResult r = FFetch(ArticlePath(messageId));
  if (r.Cancelled) return false;
  if (!r.Error.empty()) {
    ShowErrorBox(FormatText(TrText("FollowupFlow", "The article %1 could not be fetched:\r%2"), {messageId, r.Error}));
    return false;
  }
  if (r.Status == 404) {
    ShowErrorBox(FormatText(TrText("FollowupFlow", "The article %1 is not known to the posting service."), {messageId}));
    return false;
  }
  // Parameters and case are dropped before the comparison: "Message/RFC822; charset=utf-8" becomes
  // "message/rfc822". Without a semicolon, find gives npos and substr keeps the whole value.
  const std::string type = AsciiLower(Trim(r.ContentType.substr(0, r.ContentType.find(';'))));
  if (r.Status != 200 || type != "message/rfc822") {
    const char* text = r.Status == 403
                           ? TEXT_NOOP("FollowupFlow", "The article %1 could not be fetched: the posting service answered "
                                                       "with HTTP status %2 (not registered).")
                           : TEXT_NOOP("FollowupFlow",
                                       "The article %1 could not be fetched: the posting service answered with HTTP status %2.");
    ShowErrorBox(FormatText(TrText("FollowupFlow", text), {messageId, std::to_string(r.Status)}));
    return false;
  }
  TParentArticle parent = ReadParentArticle(r.Answer);
  // ReadParentArticle leaves the field empty when the article has no valid Message-ID. The one
  // asked for has passed the check above, so References and In-Reply-To can still name the parent.
  if (parent.MessageId.empty()) parent.MessageId = messageId;
  const TFollowup f = MakeFollowup(parent);
  if (f.ToPoster && !f.MailTo.empty() &&
      AskConfirmation(TrText("FollowupFlow", kAnswerByMail), TMsgButtons::YesNo) == TModalResult::Yes) {
    // Each value is encoded by itself, so an "&" or "?" in a subject or quote cannot start another
    // mailto field. The window stays untouched on this path.
    ShellOpen("mailto:" + UrlEncoded(f.MailTo) + "?subject=" + UrlEncoded(f.Subject) +
          "&In-Reply-To=" + UrlEncoded(parent.MessageId) + "&body=" + UrlEncoded(WithCrLf(f.Body)));
    return true;
  }
  TMessageTexts texts = FView.MessageTexts();
  texts.Groups = f.Groups;
  texts.Subject = f.Subject;
  texts.OtherHeaders = WithReferencesLine(texts.OtherHeaders, f.References);
  texts.Body = WithCrLf(f.Body);
  FView.SetMessageTexts(texts, true);
  // Has to follow SetMessageTexts, since the caret goes to the end of the body just put in.
  if (FCaretBelow) FCaretBelow();
  return true;
}
