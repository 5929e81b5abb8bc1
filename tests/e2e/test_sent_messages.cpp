// A copy of every message as it was sent, one per request, against the posting
// gateway run as its own process; and the recovery copy around a send.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "composer/Outbox.h"
#include "composer/SentMessages.h"
#include "settings/MessageFile.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/FileStrings.h"
#include "tests/kit/CutLink.h"
#include "tests/kit/GatewayProcess.h"
#include "tests/kit/MessageFileHelpers.h"
#include "tests/kit/MessageTexts.h"
#include "tests/kit/RecoveryFiles.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"

using namespace peers;
namespace fs = std::filesystem;

namespace {

// Checks what the composer leaves on disk after a send: a copy in the Sent folder for each request
// that was posted, and a recovery copy that goes away only when the whole message is through. The
// file name rule is tested by itself first. SentCopies then sends through one gateway and reads
// the copies back as messages. WhatWasPosted sends through gateways and small servers that refuse,
// fail or answer with nothing, and gathers the outcome of each send in one record. Both look at
// the recovery copy after a Flush.
TEST(SentFileName, TimeAndSubjectAsAFileNameCanHoldThem) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const std::time_t when = 1797949805;  // 2026-12-22 14:30:05 UTC
  // The expected stamp is in UTC; the time zone set above keeps it the same on every machine.
  const std::string stamp = "20261222-143005";
  const std::string accent = "\xC3\xA9";  // two bytes
  std::string long_subject;
  // 150 accents are 300 bytes, over the 200 allowed. After a leading "x", 99 of them make 1 + 198
  // = 199 bytes; one more would make 201, so that name ends a byte short and no character is
  // split.
  for (int i = 0; i < 150; ++i) long_subject += accent;
  // Each character a file name cannot hold becomes one underscore, so CR LF gives two, while dots
  // stay. Blanks at the ends are dropped, and a subject with nothing left adds no space after the
  // stamp.
  const struct {
    std::string Subject, Name;
  } cases[] = {
      {"Subject", stamp + " Subject.PMR"},
      {"Re: a/b\\c*d?e\"f<g>h|i", stamp + " Re_ a_b_c_d_e_f_g_h_i.PMR"},
      {"tab\there\r\nnext\x7F", stamp + " tab_here__next_.PMR"},
      {"  padded  ", stamp + " padded.PMR"},
      {"", stamp + ".PMR"},
      {"   ", stamp + ".PMR"},
      {"caf\xC3\xA9 ../..", stamp + " caf\xC3\xA9 .._...PMR"},
      // Cut to whole characters: 100 of them fill the 200 bytes allowed.
      {long_subject, stamp + " " + long_subject.substr(0, 200) + ".PMR"},
      {"x" + long_subject, stamp + " x" + long_subject.substr(0, 198) + ".PMR"},
  };
  for (const auto& c : cases) EXPECT_EQ(SentFileName(when, c.Subject), c.Name) << c.Subject;
}

class SentCopies : public ::testing::Test {
protected:
  void SetUp() override {
    Gateway.emplace(GATEWAY_EXECUTABLE,
                    std::vector<std::string>{"--listen", "127.0.0.1:0", "--spool", Spool.Path() + "/spool",
                                             "--no-registration"});
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // gateway being there.
    ASSERT_GT(Gateway->Port(), 0) << "the gateway did not start";
    Inet.emplace("127.0.0.1:" + std::to_string(Gateway->Port()));
  }
  // Texts that differ in nothing but their groups, so the copy of a batch can be compared with
  // Message of that batch's list.
  static TMessageTexts Message(const std::string& groups) {
    TMessageTexts t = FilledTexts();
    t.Groups = groups;
    return t;
  }
  // The sent copies, read back, in the order of their groups.
  static std::vector<TMessageTexts> Sent() {
    std::vector<TMessageTexts> sent;
    std::error_code ec;
    // With the error code a missing folder gives an empty range instead of an exception, so no
    // folder means no copies.
    for (const auto& e : fs::directory_iterator(SentFolder(), ec)) {
      // The copies hold private text, so only the owner may read or write them.
      EXPECT_EQ(ModeOf(e.path().string()), 0600) << e.path();
      EXPECT_EQ(e.path().extension(), ".PMR");
      TMessageTexts t;
      EXPECT_TRUE(ReadMessageFile(e.path().string(), t)) << e.path();
      sent.push_back(t);
    }
    // A directory has no fixed order. Sorted by groups, the copies line up with the batches, whose
    // lists are in rising order too.
    std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.Groups < b.Groups; });
    return sent;
  }
  // The action runs while the dialog is being answered, which lets a test look at the disk between
  // two requests. Cancel stands for closing the page and stopping the send.
  TAnswer Result(bool ok, std::function<void(const TQuestion&)> action = nullptr) {
    TAnswer a;
    a.Result = ok ? TModalResult::Ok : TModalResult::Cancel;
    a.Action = std::move(action);
    return a;
  }

  // Destroyed from the last to the first: the gateway is gone before the folder it writes to.
  TTempDir Spool;
  std::optional<TGatewayProcess> Gateway;
  std::optional<TInetScope> Inet;
  TScriptedDialogs Dialogs;
};

TEST_F(SentCopies, OnePerBatchWithItsGroupsAndTheRecoveryCopyGoesAfterTheLast) {
  TComposerWindow form;
  form.SetMessageTexts(Message("alt.i,alt.c,alt.a,alt.h,alt.b,alt.g,alt.e,alt.d,alt.f"), true);
  std::string copyDuringSend;
  Dialogs.Push(TModalResult::Yes);  // the checks before the send: multi-posting
  // The copy is on disk before the first request, without waiting for the delay.
  Dialogs.Push(Result(true, [&](const TQuestion&) {
    form.Recovery().Flush();
    // Kept in a variable because Path is empty once the send has gone through, and the test still
    // has to look for the file then.
    copyDuringSend = form.Recovery().Path();
    EXPECT_TRUE(fs::exists(copyDuringSend));
    EXPECT_EQ(Sent().size(), 1u) << "the first batch's copy comes before its answer is shown";
  }));
  Dialogs.Push(Result(true));
  Dialogs.Push(Result(true));
  Controls(form).SendBtn->click();
  // The multi-posting question and three answer pages.
  ASSERT_EQ(Dialogs.Questions.size(), 4u) << "an error box";

  const std::vector<std::string> batches = {"alt.a,alt.b,alt.c,alt.d", "alt.e,alt.f,alt.g,alt.h", "alt.i"};
  const std::vector<TMessageTexts> sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  // Each copy has to hold the groups of its own request, not the full list that was typed, and the
  // rest of the message unchanged.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sent[i], Message(batches[i])) << batches[i];
  // All three went through: the recovery copy is gone, the message still shows as modified.
  ASSERT_FALSE(copyDuringSend.empty());
  form.Recovery().Flush();
  // The saved path was found not to be empty above; without that check an empty path would pass
  // here too, as no such file exists.
  EXPECT_FALSE(fs::exists(copyDuringSend));
  EXPECT_EQ(form.Recovery().Path(), "");
  EXPECT_TRUE(form.Modified());
}

TEST_F(SentCopies, AStoppedSendKeepsTheRecoveryCopyAndWhatWasSent) {
  TComposerWindow form;
  // Five groups make two batches, four and one, so there is a second request left to stop.
  form.SetMessageTexts(Message("alt.a,alt.b,alt.c,alt.d,alt.e"), true);
  // Sent without the signature: the copy holds none either.
  Controls(form).SigCheck->setChecked(false);
  Dialogs.Push(TModalResult::Yes);  // the checks: multi-posting
  Dialogs.Push(Result(false));  // "Close window and stop sending"
  Controls(form).SendBtn->click();
  // The multi-posting question and the first answer page; the second batch was not sent, or its
  // page would be here.
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  const std::vector<TMessageTexts> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  TMessageTexts expected = Message("alt.a,alt.b,alt.c,alt.d");
  // The filled texts come with a signature, which has to be missing from the copy because the box
  // was cleared before the send.
  expected.Signature.clear();
  EXPECT_EQ(sent[0], expected);
  form.Recovery().Flush();
  ASSERT_FALSE(form.Recovery().Path().empty());
  TMessageTexts onDisk;
  ASSERT_TRUE(ReadMessageFile(form.Recovery().Path(), onDisk));
  // The recovery copy holds the message as it stands in the window, with all five groups, and not
  // just the batch that was left.
  EXPECT_EQ(onDisk, form.MessageTexts());
}

TEST_F(SentCopies, ACopyThatCannotBeKeptNeverStopsTheSend) {
  const std::string folder = SentFolder();
  fs::remove(folder);
  // An ordinary file now has the folder's name, so no copy can be created below it. The empty
  // folder has to be removed first.
  WriteAll(folder, "in the way");
  TComposerWindow form;
  form.SetMessageTexts(Message("alt.a,alt.b,alt.c,alt.d,alt.e"), true);
  Dialogs.Push(TModalResult::Yes);  // the checks: multi-posting
  Dialogs.Push(Result(true));
  Dialogs.Push(Result(true));
  Controls(form).SendBtn->click();
  // One question and two answer pages: both batches went out, and the trouble with the copy
  // brought up no dialog.
  ASSERT_EQ(Dialogs.Questions.size(), 3u) << "an error box, or the send stopped";
  EXPECT_EQ(Dialogs.Questions[2].What, TQuestion::WebResult);
  // The lost copy is told in the status bar alone, which does not hold up the send.
  EXPECT_EQ(Controls(form).StatusBar->PanelText(2), "No copy of the sent message kept!");
}

TEST_F(SentCopies, NoAnswerNoCopyAndTheLoadDialogOffersTheFolders) {
  // An answer page the gateway could not turn into a post: nothing sent, no copy.
  TComposerWindow form;
  TMessageTexts bad = Message("alt.a");
  bad.OtherHeaders = "Approved: me@example.org";  // the gateway's to set
  form.SetMessageTexts(bad, true);
  Dialogs.Push(Result(true));
  Controls(form).SendBtn->click();
  // A single group needs no multi-posting question, so the one dialog is the service's page.
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].What, TQuestion::WebResult);
  EXPECT_TRUE(Sent().empty());
  form.Recovery().Flush();
  EXPECT_FALSE(form.Recovery().Path().empty()) << "a refused send lost the recovery copy";

  Controls(form).LoadButton->click();  // cancelled by the script's default answer
  ASSERT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_EQ(Dialogs.Questions[1].What, TQuestion::OpenFile);
  // The order counts here: the Sent folder is offered before the Outbox.
  EXPECT_EQ(Dialogs.Questions[1].FileOptions.Places, (std::vector<std::string>{SentFolder(), OutboxFolder()}));
  EXPECT_EQ(fs::path(OutboxFolder()).filename(), "Outbox");
  EXPECT_EQ(fs::path(SentFolder()).filename(), "Sent");
}


// What a send left behind, against services that refuse, fail or say nothing.
class WhatWasPosted : public ::testing::Test {
protected:
  // The result of one send, taken while its window still exists, so that a test can compare it
  // after the window is gone.
  struct TKept {
    std::vector<std::string> SentIds;  // the Message-ID in each sent copy, sorted
    bool Recovery = false;             // the recovery copy is still there
    std::string Note;                  // the status bar's last panel
    std::size_t Pages = 0;             // answer pages shown
    bool Modified = false;
  };

  void SetUp() override {
    // Used when nothing is queued. Tests here push an answer only where OK is not the right one,
    // as for the multi-posting question.
    Dialogs.DefaultAnswer.Result = TModalResult::Ok;  // every page with OK
  }
  std::string StartGateway(const std::vector<std::string>& more) {
    // Each gateway gets a spool of its own. The counter is raised before use, so the first one is
    // "spool1", a name a test below relies on.
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--spool", Spool.Path() + "/spool" + std::to_string(++FSpools)};
    args.insert(args.end(), more.begin(), more.end());
    Gateways.emplace_back(std::make_unique<TGatewayProcess>(GATEWAY_EXECUTABLE, args));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_GT(Gateways.back()->Port(), 0) << "the gateway did not start";
    return "127.0.0.1:" + std::to_string(Gateways.back()->Port());
  }
  static std::vector<std::string> SentIds() {
    std::vector<std::string> ids;
    std::error_code ec;
    // Reads the whole Sent folder, so copies from earlier sends in the same test are listed too. A
    // copy without a Message-ID adds an empty string.
    for (const auto& e : fs::directory_iterator(SentFolder(), ec)) ids.push_back(SentMessageId(LoadFileString(e.path().string())));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Sends the message in a window of its own through `host`.
  TKept Send(const std::string& host, const std::string& groups, const std::string& subject = "Kept or sent") {
    Inet->SetHost(host);
    TInetScope::Reset();
    TComposerWindow form;
    TMessageTexts texts = FilledTexts();
    texts.Groups = groups;
    texts.Subject = subject;
    form.SetMessageTexts(texts, true);
    // Leaves the dialogs of this send alone in the list, which the page count below needs.
    Dialogs.Questions.clear();
    Controls(form).SendBtn->click();
    form.Recovery().Flush();
    TKept kept;
    kept.SentIds = SentIds();
    // The copy counts as kept only when the window still names a file and that file exists.
    kept.Recovery = !form.Recovery().Path().empty() && fs::exists(form.Recovery().Path());
    kept.Note = Controls(form).StatusBar->PanelText(2);
    // The comparison adds 1 for a web page and 0 for other dialogs, so questions and error boxes
    // do not count.
    for (const auto& q : Dialogs.Questions) kept.Pages += q.What == TQuestion::WebResult;
    kept.Modified = form.Modified();
    TInetScope::Reset();  // a peer that keeps connections alive can then stop at once
    return kept;
  }

  TTempDir Spool;
  int FSpools = 0;
  std::vector<std::unique_ptr<TGatewayProcess>> Gateways;
  // A host to begin with; Send sets the real one before each request.
  std::optional<TInetScope> Inet{std::in_place, "127.0.0.1:1"};
  TScriptedDialogs Dialogs;
};

constexpr const char* kNotPosted = "Not posted: the message is kept";

TEST_F(WhatWasPosted, ARefusedOrUnconfirmedSendKeepsTheRecoveryCopyAndNoSentCopy) {
  TInnServer inn;
  // A server that does not start is no reason to skip the whole test: just two of the cases need
  // it, and they report the failure themselves.
  const std::string innWhy = inn.Start({"test.one"});
  // Made inside its case, since it needs the server's port, but kept out here because the gateway
  // behind it is used again after the loop.
  std::optional<TCutLink> cut;
  TRecordingServer failing([](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("<p>Something broke</p>", "text/html");
  });
  // The host is a function, so a gateway is started when its case runs. The cut link's case must
  // stay the last that starts one, because the code after the loop takes the newest gateway.
  const struct {
    const char* What;
    bool Inn;
    std::function<std::string()> Host;
    const char* Groups;
  } cases[] = {
      {"a group the spool refuses", false, [&] { return StartGateway({"--no-registration"}); }, "control"},
      {"not registered", false, [&] { return StartGateway({}); }, "alt.test"},
      {"a group the news server does not carry", true,
       [&] { return StartGateway({"--no-registration", "--nntp", "127.0.0.1:" + std::to_string(inn.Port())}); },
       "no.such.group"},
      {"the link to the news server cut after the article (504)", true,
       [&] {
         cut.emplace(inn.Port());
         return StartGateway({"--no-registration", "--nntp", "127.0.0.1:" + std::to_string(cut->Port())});
       },
       "test.one"},
      {"a failure page of a service without the outcome field", false, [&] { return failing.HostText(); }, "alt.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Inn && !innWhy.empty()) {
      ADD_FAILURE() << "INN cannot be started here: " << innWhy;
      continue;
    }
    const std::string host = c.Host();
    const TKept kept = Send(host, c.Groups);
    EXPECT_EQ(kept.Pages, 1u) << "the page is shown, no error box";
    // The Sent folder is shared by the cases, so this also shows that no earlier case left a copy.
    EXPECT_EQ(kept.SentIds, std::vector<std::string>{});
    EXPECT_TRUE(kept.Recovery);
    EXPECT_EQ(kept.Note, kNotPosted);
    EXPECT_TRUE(kept.Modified);
  }
  // Checks that the link was made before asking it, as it stays empty when the news server did not
  // start.
  ASSERT_TRUE(cut && cut->Cut()) << "the link was never cut";

  // The cut send reached the server: sent again, it is already there, and
  // only now is it known to be posted.
  const std::string through = "127.0.0.1:" + std::to_string(Gateways.back()->Port());
  // Groups, subject and text are the same as in the cut send, so the service can tell that it is
  // the same message.
  const TKept again = Send(through, "test.one");
  ASSERT_EQ(again.SentIds.size(), 1u);
  EXPECT_EQ(again.SentIds[0].front(), '<');
  EXPECT_FALSE(again.Recovery);
  EXPECT_NE(again.Note, kNotPosted);
  TNntpTalk nntp(inn.Port());
  nntp.Line();
  nntp.Command("MODE READER");
  // 223 is the reply for an article the server has, so the Message-ID in the copy is the one the
  // article really carries.
  EXPECT_EQ(nntp.Command("STAT " + again.SentIds[0]).rfind("223", 0), 0u) << "the copy names the article";
  // A count of 1 shows that the cut send and the repeated one made a single article.
  EXPECT_EQ(nntp.Command("GROUP test.one").rfind("211 1 ", 0), 0u) << "posted once";
}

TEST_F(WhatWasPosted, EachPostedBatchKeepsItsMessageIdAndAResendAddsNoSecondCopy) {
  const std::string host = StartGateway({"--no-registration"});
  // Sorted, the first batch holds the refused group; the second is posted.
  Dialogs.Push(TModalResult::Yes);  // the checks: multi-posting
  // Sorted, the list is a.a, b.b, c.c, control, d.d, so the first four are refused together and
  // d.d goes out alone.
  TKept kept = Send(host, "a.a,b.b,c.c,d.d,control");
  // A refused batch does not stop the ones after it, as long as its page is closed with OK.
  EXPECT_EQ(kept.Pages, 2u);
  ASSERT_EQ(kept.SentIds.size(), 1u);
  EXPECT_TRUE(kept.Recovery) << "one batch is not posted";
  EXPECT_EQ(kept.Note, kNotPosted);

  kept = Send(host, "alt.test", "Sent twice");
  // The copy of d.d from the send before and the one for this message.
  ASSERT_EQ(kept.SentIds.size(), 2u);
  EXPECT_FALSE(kept.Recovery);
  const TKept twice = Send(host, "alt.test", "Sent twice");
  // The lists are equal, so the repeated send neither added a copy nor changed a Message-ID.
  EXPECT_EQ(twice.SentIds, kept.SentIds) << "the service already had it";
  EXPECT_FALSE(twice.Recovery);
  std::vector<std::string> spooled;
  for (const auto& e : fs::directory_iterator(Spool.Path() + "/spool1")) {
    if (e.path().extension() != ".msg") continue;
    const std::string text = LoadFileString(e.path().string());
    // The match is 14 characters long: the line break and "Message-ID: ". The end is searched from
    // at + 2, behind that first line break, which would otherwise be found again.
    const auto at = text.find("\r\nMessage-ID: ");
    ASSERT_NE(at, std::string::npos);
    spooled.push_back(text.substr(at + 14, text.find("\r\n", at + 2) - at - 14));
  }
  std::sort(spooled.begin(), spooled.end());
  // Two posted messages, two articles, the same identifiers on both sides; the refused batch and
  // the repeated send left nothing in the spool.
  EXPECT_EQ(spooled, kept.SentIds);
}

TEST_F(WhatWasPosted, AServiceWithoutTheOutcomeFieldIsTrustedForASuccessWithAPage) {
  TRecordingServer empty([](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/html"); });
  TKept kept = Send(empty.HostText(), "alt.test");
  EXPECT_EQ(kept.Pages, 0u);
  // With an empty body there is no page to show and nothing that confirms the post, so the send is
  // not taken as done even though the status is a success.
  EXPECT_EQ(kept.Note, "The service sent an empty answer: the message is kept");
  EXPECT_TRUE(kept.Modified);
  EXPECT_TRUE(kept.Recovery);
  EXPECT_EQ(kept.SentIds, std::vector<std::string>{});

  TRecordingServer plain([](const httplib::Request&, httplib::Response& res) { res.set_content("<p>Thanks</p>", "text/html"); });
  kept = Send(plain.HostText(), "alt.test");
  EXPECT_EQ(kept.Pages, 1u);
  // A single entry, so the empty answer before it left no copy. The page names no Message-ID,
  // hence the empty string.
  EXPECT_EQ(kept.SentIds, std::vector<std::string>{""}) << "a copy, without a Message-ID";
  EXPECT_FALSE(kept.Recovery);
}

}  // namespace
