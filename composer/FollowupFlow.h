#pragma once
#include <functional>
#include <string>

#include "composer/MessageFiles.h"
#include "composer/NewsUrl.h"
#include "support/core/Texts.h"
#include "transport/PostRunner.h"

// Starts a followup, or a message to a group, in the window it is handed:
// fetches the article from the posting service (/article.xp), fills in the
// groups, the subject, References among the other headers and the quoted
// text, and leaves the caret below the quote. An article whose author asks
// for answers by mail can be answered by mail instead. Every question goes
// through the dialog seam.
class TFollowupFlow {
public:
  using TFetch = std::function<TPostResult(const std::string& path)>;

  static constexpr const char* kAnswerByMail =
      TEXT_NOOP("FollowupFlow",
                "The author of this article asks for answers by mail, not in the newsgroups (Followup-To: poster).\r\r"
                "Answer by mail instead?");

  // caretBelow puts the body's caret at its end; fetch defaults to the
  // posting worker with its progress dialog. A mail answer goes to ShellOpen.
  TFollowupFlow(TMessageWindow& view, std::function<void()> caretBelow, TFetch fetch = {});

  // What the target names; false when it names nothing or the article could not be had.
  bool Open(const TNewsTarget& target);
  bool FollowUp(const std::string& messageId);
  void NewToGroup(const std::string& group);

  // The /article.xp address of a Message-ID.
  static std::string ArticlePath(const std::string& messageId);

private:
  TMessageWindow& FView;
  std::function<void()> FCaretBelow;
  TFetch FFetch;
};
