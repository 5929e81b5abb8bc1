// The composer's flows over a view of their own, not the window: what each
// does with the message and the outcome it reports.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

#include "composer/AccountCheck.h"
#include "composer/ComposerLifecycle.h"
#include "composer/ComposerSenders.h"
#include "composer/ComposerView.h"
#include "composer/FollowupFlow.h"
#include "composer/Outbox.h"
#include "composer/OutboxFlow.h"
#include "composer/PostingFlow.h"
#include "composer/RecoveryCopy.h"
#include "composer/SendChecks.h"
#include "support/Controls.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"

using namespace peers;

namespace {

// The window as the flows see it: texts in plain members, every note kept.
class TFakeView : public TComposerView {
public:
  TMessageTexts Texts;
  // The body's length as the document counts it; the texts' own when unset.
  std::size_t BodyLength = 0;
  bool Editing = false;
  bool MayReplace = true;
  bool IsModified = false;
  std::vector<std::string> Notes;
  int Closes = 0;

  TMessageTexts MessageTexts() const override { return Texts; }
  // Without headers only the body is taken over, and the sender, groups and subject stay. The
  // group list is cleared either way, since it takes its text from Texts.Groups through a
  // callback.
  void SetMessageTexts(const TMessageTexts& texts, bool withHeaders) override {
    if (withHeaders) Texts = texts;
    else Texts.Body = texts.Body;
    FGroups.ClearGroups();
  }
  bool Modified() const override { return IsModified; }
  void SetModified(bool value) override { IsModified = value; }
  void UpdateCommandState() override {}
  TPostFields PostFields() const override { return PostFieldsOf(Texts); }
  std::string GroupsText() const override { return Texts.Groups; }
  TGroupList& Groups() override { return FGroups; }
  // Zero means unset. A test can claim 60000 characters here while the body stays at the 9 of
  // "Body text".
  std::size_t BodyCharacters() const override { return BodyLength ? BodyLength : Texts.Body.size(); }
  // No misspellings, so spelling adds no question to those a test has scripted answers for.
  std::vector<std::string> SubjectMisspellings() override { return {}; }
  void ShowStatusNote(const std::string& text) override { Notes.push_back(text); }
  bool MayReplaceMessage() override { return MayReplace; }
  void CloseWindow() override { ++Closes; }
  void ResetPlaceholders() override {}
  void PlaceOnScreen() override {}
  void SavePlacement() override {}
  void ApplyFonts() override {}
  void EnterFrom() override {}
  void BodyCaretBelow() override {}
  bool IsOnScreen() const override { return true; }
  bool EditorRunning() const override { return Editing; }

private:
  TGroupList FGroups{[this] { return Texts.Groups; }};
};

// Every outcome signal of the posting flow, in the order it came.
struct TOutcomes {
  // The lambdas hold this and the connections name no receiver, so Qt does not cut them when this
  // object goes: it must neither move nor end while the flow can still emit.
  explicit TOutcomes(TPostingFlow& flow) {
    QObject::connect(&flow, &TPostingFlow::Posted, [this] { Seen.push_back("posted"); });
    QObject::connect(&flow, &TPostingFlow::Queued, [this] { Seen.push_back("queued"); });
    QObject::connect(&flow, &TPostingFlow::Refused, [this] { Seen.push_back("refused"); });
  }
  std::vector<std::string> Seen;
};

class PostingFlow : public ::testing::Test {
protected:
  // A message that raises no question in the checks: sent as it is, it needs one answer, for the
  // result. The cases change its groups and its claimed length, nothing else.
  PostingFlow() {
    view.Texts.From = "ann@example.org";
    view.Texts.Groups = "alt.test";
    view.Texts.Subject = "Hello";
    view.Texts.Body = "Body text";
  }
  // Picks the error messages out of all the recorded dialogs, so that a yes-or-no question does
  // not count as an error.
  std::vector<std::string> Errors() const {
    std::vector<std::string> v;
    for (const auto& q : dialogs.Questions)
      if (q.What == TQuestion::Message && q.MsgKind == TMsgKind::Error) v.push_back(q.Text);
    return v;
  }

  // These two come first: TMPDIR already names the private folder when the objects below are
  // built, and both are destroyed after them.
  TTempDir Temp;
  TScopedEnv TmpDir{"TMPDIR", Temp.Path()};
  TScriptedDialogs dialogs;
  TFakeView view;
  // The sender fields the flow remembers the sender from.
  QWidget fields;
  // The widgets are members and also children of fields. Declared after it, they are destroyed
  // before it and leave their parent's list, so it does not try to delete them.
  TComboBox from{&fields};
  TEdit organization{&fields}, replyTo{&fields};
  TMemo signature{&fields};
  TComposerSenders senders{from, organization, replyTo, signature, [] {}};
  TRecoveryCopy recovery{view, [this](const std::string& note) { view.ShowStatusNote(note); }};
  TOutboxFlow outbox{[] { return true; }};
  TSendChecks checks{view};
  TPostingFlow flow{view, senders, recovery, outbox, checks};
  TOutcomes outcomes{flow};
};

TEST_F(PostingFlow, ReportsEachOutcomeAndSendsOnlyWhatMayGo) {
  enum class TRun { Send, Preview, SendLater };
  const struct {
    const char* What;
    TRun Run;
    int Status;               // of the service's answers
    std::size_t BodyLength;   // as the document counts it
    std::string Groups;
    // Taken in the order the dialogs come up. For five groups sent, that is Yes to the question of
    // the checks, then Ok for each of the two batches.
    std::vector<TModalResult> Answers;
    std::vector<std::string> Outcomes;
    // A preview is a request of its own, and so is each batch: previewing and then posting to one
    // group makes 2, and so does sending to five groups. A message stopped for its size makes
    // none.
    std::size_t Requests;
    // Empty when no error message may appear. That holds for a 403 too, which shows in the outcome
    // and the notes.
    std::string Error;
    std::vector<std::string> Notes;
  } cases[] = {
      {"posted", TRun::Send, 200, 0, "alt.test", {TModalResult::Ok}, {"posted"}, 1, "", {}},
      {"refused by the service", TRun::Send, 403, 0, "alt.test", {TModalResult::Ok}, {"refused"}, 1, "",
       {"Not posted: the message is kept"}},
      // Said once for the message, a note for each batch.
      {"both batches refused", TRun::Send, 403, 0, "a.a,b.b,c.c,d.d,e.e",
       {TModalResult::Yes, TModalResult::Ok, TModalResult::Ok}, {"refused"}, 2, "",
       {"Not posted: the message is kept", "Not posted: the message is kept"}},
      // Counted, not read: the body itself is short.
      {"too big to send", TRun::Send, 200, 60000, "alt.test", {}, {"refused"}, 0,
       "Error sending message: Message body is too big", {}},
      {"too big to preview", TRun::Preview, 200, 60000, "alt.test", {}, {"refused"}, 0,
       "Message preview error: Message body is too big", {}},
      // More than four groups make the checks ask; No keeps the message.
      {"held back after the checks", TRun::Send, 200, 0, "a.a,b.b,c.c,d.d,e.e", {TModalResult::No}, {"refused"}, 0,
       "", {}},
      {"previewed, then held back", TRun::Preview, 200, 0, "a.a,b.b,c.c,d.d,e.e",
       {TModalResult::Ok, TModalResult::No}, {"refused"}, 1, "", {}},
      {"previewed and posted", TRun::Preview, 200, 0, "alt.test", {TModalResult::Ok, TModalResult::Ok}, {"posted"}, 2,
       "", {}},
      {"sent later", TRun::SendLater, 200, 0, "alt.test", {}, {"queued"}, 0, "", {"The message waits in the outbox"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh server for each case, so Seen() starts out empty. Its handler holds c by reference,
    // which is enough because the server is gone before the loop moves on.
    TRecordingServer server([&c](const httplib::Request&, httplib::Response& res) {
      res.status = c.Status;
      res.set_content("<p>answer</p>", "text/html");
    });
    TInetScope scope(server.HostText());
    // The cases share one fixture, so what the one before left behind has to go.
    dialogs.Questions.clear();
    outcomes.Seen.clear();
    view.Notes.clear();
    view.Texts.Groups = c.Groups;
    // Groups was set directly, past SetMessageTexts, which would have cleared the list itself.
    view.Groups().ClearGroups();
    view.BodyLength = c.BodyLength;
    for (const TModalResult answer : c.Answers) dialogs.Push(answer);
    switch (c.Run) {
      case TRun::Send: flow.Send(); break;
      case TRun::Preview: flow.Preview(); break;
      case TRun::SendLater: flow.SendLater(); break;
    }
    EXPECT_EQ(outcomes.Seen, c.Outcomes);
    EXPECT_EQ(server.Seen().size(), c.Requests);
    EXPECT_EQ(Errors(), c.Error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Error});
    EXPECT_EQ(view.Notes, c.Notes);
    EXPECT_EQ(dialogs.Pending(), 0u) << "a scripted answer was never asked for";
    // The outbox is not emptied between the cases, so the one that queues a message comes last; a
    // case after it would start with that message waiting.
    EXPECT_EQ(outbox.Waiting(), c.Run == TRun::SendLater ? 1 : 0);
  }
}

TEST_F(PostingFlow, AnUnreachableServiceLeavesTheMessageInTheOutbox) {
  // Nothing should be listening on a free port, so the connection itself fails. Unlike a 403,
  // which ends as refused, this has to end as queued and without an error message.
  TInetScope scope("127.0.0.1:" + std::to_string(FreePort()));
  flow.Send();
  EXPECT_EQ(outcomes.Seen, std::vector<std::string>{"queued"});
  EXPECT_EQ(view.Notes, std::vector<std::string>{"Corvalen cannot be reached: the message waits in the outbox"});
  EXPECT_EQ(outbox.Waiting(), 1);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST(AccountCheck, ADeclinedSignUpEndsTheProgramAndNothingElseDoes) {
  const struct {
    const char* What;
    std::vector<TModalResult> Answers;  // "register now?", then the sign-up page
    bool Declined;
  } cases[] = {
      {"no registration wanted", {TModalResult::No}, false},
      {"signed up", {TModalResult::Yes, TModalResult::Ok}, false},
      {"sign-up page declined", {TModalResult::Yes, TModalResult::Cancel}, true},
  };
  TRecordingServer server;
  TInetScope scope(server.HostText());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TScriptedDialogs dialogs;
    for (const TModalResult answer : c.Answers) dialogs.Push(answer);
    TAccountCheck check;
    // The spy must be in place before Run(). The count is read straight after it, so the signal
    // has to come during the call.
    QSignalSpy declined(&check, &TAccountCheck::Declined);
    check.Run();
    EXPECT_EQ(declined.count(), c.Declined ? 1 : 0);
    // One question for each scripted answer: a No to registering must end the check without going
    // on to the sign-up page.
    EXPECT_EQ(dialogs.Questions.size(), c.Answers.size());
    EXPECT_EQ(dialogs.Pending(), 0u);
  }
}

TEST(ComposerLifecycle, ClosingWhileTheEditorRunsAsksFirst) {
  const struct {
    bool Editing;
    std::vector<TModalResult> Answers;
    bool MayClose;
  } cases[] = {
      {false, {}, true},
      {true, {TModalResult::Yes}, true},
      {true, {TModalResult::No}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Editing ? "editing" : "not editing");
    TScriptedDialogs dialogs;
    for (const TModalResult answer : c.Answers) dialogs.Push(answer);
    TFakeView view;
    view.Editing = c.Editing;
    TMessageFiles files(view);
    QWidget fields;
    TComboBox from(&fields);
    TEdit organization(&fields), replyTo(&fields);
    TMemo signature(&fields);
    TComposerSenders senders(from, organization, replyTo, signature, [] {});
    TRecoveryCopy recovery(view, [](const std::string&) {});
    TAccountCheck account;
    TOutboxFlow outbox([] { return true; });
    TFollowupFlow followups(view, [] {});
    TComposerLifecycle lifecycle(view, {files, senders, recovery, account, outbox, followups});
    // Without an editor the window may close unasked. With one there is a single question, and its
    // answer alone decides.
    EXPECT_EQ(lifecycle.MayClose(), c.MayClose);
    EXPECT_EQ(dialogs.Questions.size(), c.Answers.size()) << "an unmodified message is not offered for saving";
  }
}

}  // namespace
