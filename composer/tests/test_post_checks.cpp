// The checks before a send: the findings for a table of messages, and the one
// question they make in the Send flow (against a local server and the real
// Hunspell for the subject).
#include <gtest/gtest.h>

#include <functional>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "composer/PostChecks.h"
#include "support/core/MailAddress.h"
#include "composer/SpellCheck.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"

using namespace peers;

namespace {

const char kSubjectPlaceholder[] = "Type in a subject of your message";
const char kBodyPlaceholder[] = "Replace with your text";

TPostCheckInput CleanMessage() {
  TPostCheckInput in;
  in.From = "Ann <ann@example.org>";
  in.Groups = "alt.test";
  in.Subject = "Hello";
  in.Body = "Hi all,\r\nthis is new.";
  in.Signature = "-- \r\nAnn";
  in.SubjectPlaceholder = kSubjectPlaceholder;
  in.BodyPlaceholder = kBodyPlaceholder;
  return in;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(PostChecks, FindingsForATableOfMessages) {
  using TEdit = std::function<void(TPostCheckInput&)>;
  const std::string line79 = Repeat("x", 79), line80 = Repeat("x", 80);
  const struct {
    const char* What;
    TEdit Edit;
    std::vector<std::string> Findings;
  } cases[] = {
      {"clean", [](TPostCheckInput&) {}, {}},
      {"five groups", [](TPostCheckInput& m) { m.Groups = "a.e, a.d,a.c,a.b,a.a"; },
       {"This message will be posted as 2 separate articles (multi-posting)."}},
      {"nine groups", [](TPostCheckInput& m) { m.Groups = "a.a,a.b,a.c,a.d,a.e,a.f,a.g,a.h,a.i"; },
       {"This message will be posted as 3 separate articles (multi-posting)."}},
      {"four groups and a fifth given again in other case",
       [](TPostCheckInput& m) { m.Groups = "a.a,a.b,a.c,alt.test,ALT.Test"; },
       {"\"alt.test\" is given twice, also as \"ALT.Test\"."}},
      {"the same name twice is no finding", [](TPostCheckInput& m) { m.Groups = "alt.test,alt.test"; }, {}},
      {"bad names",
       [](TPostCheckInput& m) { m.Groups = "alt..x,alt.t$st,.alt,alt.x."; },
       {"\"alt..x\" is not a valid newsgroup name (letters, digits, \"+\", \"-\" and \"_\", parts joined by dots).",
        "\"alt.t$st\" is not a valid newsgroup name (letters, digits, \"+\", \"-\" and \"_\", parts joined by dots).",
        "\".alt\" is not a valid newsgroup name (letters, digits, \"+\", \"-\" and \"_\", parts joined by dots).",
        "\"alt.x.\" is not a valid newsgroup name (letters, digits, \"+\", \"-\" and \"_\", parts joined by dots)."}},
      {"all that a name may hold", [](TPostCheckInput& m) { m.Groups = "comp.lang.c++,alt.ok_3-d"; }, {}},
      {"upper case and a letter beyond ASCII", [](TPostCheckInput& m) { m.Groups = "Alt.Test,alt.caf\xC3\xA9"; },
       {"\"alt.caf\xC3\xA9\" is not a valid newsgroup name (letters, digits, \"+\", \"-\" and \"_\", parts joined by dots).",
        "\"Alt.Test\" has upper-case letters; newsgroup names are written in lower case."}},
      {"an empty name is the send's own error", [](TPostCheckInput& m) { m.Groups = "alt.a,,alt.b"; }, {}},
      {"no address", [](TPostCheckInput& m) { m.From = "Ann"; }, {"The From field holds no valid e-mail address."}},
      {"lines of 79 characters, also of two-byte ones",
       [&](TPostCheckInput& m) { m.Body = line79 + "\r\n" + Repeat("\xC3\xA9", 79); }, {}},
      {"one long line", [&](TPostCheckInput& m) { m.Body = "a\r\nb\r\n" + line80; },
       {"1 line of the body is longer than 79 characters (line 3)."}},
      {"long lines", [&](TPostCheckInput& m) { m.Body = "a\r\n" + line80 + "\r\n" + line79 + "\r\n" + line80 + "x"; },
       {"2 lines of the body are longer than 79 characters (the first is line 2)."}},
      {"four signature lines and blank ones after them",
       [](TPostCheckInput& m) { m.Signature = "-- \r\n1\r\n2\r\n3\r\n4\r\n\r\n"; }, {}},
      {"five signature lines", [](TPostCheckInput& m) { m.Signature = "-- \r\n1\r\n2\r\n3\r\n4\r\n5"; },
       {"The signature has 5 lines; four at most are customary."}},
      {"no delimiter", [](TPostCheckInput& m) { m.Signature = "Ann\r\nexample.org"; },
       {"The signature does not begin with the delimiter line \"-- \" (two dashes and a space); add it as the "
        "signature's first line."}},
      {"delimiter without its space", [](TPostCheckInput& m) { m.Signature = "--\r\n1\r\n2\r\n3\r\n4"; },
       {"The signature's first line is \"--\" without the space: the delimiter line is \"-- \", two dashes and a space."}},
      {"the body's own signature",
       [](TPostCheckInput& m) {
         m.Signature.clear();
         m.Body = "Hi\r\n-- \r\n1\r\n2\r\n3\r\n4\r\n5";
       },
       {"The signature has 5 lines; four at most are customary."}},
      {"more quoted than new",
       [](TPostCheckInput& m) { m.Body = "Bob wrote:\r\n> a\r\n> b\r\n>> c\r\n\r\nYes."; },
       {"More lines are quoted than new (3 quoted, 2 new)."}},
      {"as many quoted as new", [](TPostCheckInput& m) { m.Body = "> a\r\n\r\nYes."; }, {}},
      {"placeholders",
       [](TPostCheckInput& m) {
         m.Subject = kSubjectPlaceholder;
         m.Body = kBodyPlaceholder;
       },
       {"The subject is still the placeholder text.", "The body is still the placeholder text."}},
      {"blank body", [](TPostCheckInput& m) { m.Body = " \r\n\t"; }, {"The body is empty."}},
      {"a misspelt subject", [](TPostCheckInput& m) { m.SubjectMisspellings = {"tset"}; },
       {"The subject has a spelling mistake: tset."}},
      {"all in the order of the checks",
       [&](TPostCheckInput& m) {
         m.Groups = "a.a,a.b,a.c,a.d,A.E";
         m.From = "Select or type in your E-mail";
         m.Body = "> q\r\n> r\r\n" + line80;
         m.Signature = "Ann";
         m.Subject = kSubjectPlaceholder;
         m.SubjectMisspellings = {"tset", "teh"};
       },
       {"This message will be posted as 2 separate articles (multi-posting).",
        "\"A.E\" has upper-case letters; newsgroup names are written in lower case.",
        "The From field holds no valid e-mail address.",
        "1 line of the body is longer than 79 characters (line 3).",
        "The signature does not begin with the delimiter line \"-- \" (two dashes and a space); add it as the "
        "signature's first line.",
        "More lines are quoted than new (2 quoted, 1 new).", "The subject is still the placeholder text.",
        "The subject has spelling mistakes: tset, teh."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TPostCheckInput in = CleanMessage();
    c.Edit(in);
    EXPECT_EQ(PostFindings(in), c.Findings);
  }
}

TEST(PostChecks, FromAddresses) {
  const struct {
    const char* From;
    bool Valid;
  } cases[] = {
      {"ann@example.org", true},
      {"  Ann Smith <ann.smith+news@example.org> ", true},
      {"ann@example.org (Ann Smith)", true},
      {"\"ann smith\"@example.org", true},
      {"ann@[192.0.2.1]", true},
      {"ann@localhost", true},
      {"ann", false},
      {"ann@", false},
      {"@example.org", false},
      {"ann@@example.org", false},
      {"ann@exa mple.org", false},
      {"ann..b@example.org", false},
      {".ann@example.org", false},
      {"Ann <ann.example.org>", false},
      {"Ann <ann@example.org", false},
      {"ann@example.org.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidMailAddress(FromAddress(c.From)), c.Valid) << c.From;
}

TEST(PostChecks, OneQuestionListsEveryFinding) {
  EXPECT_EQ(PostCheckQuestion({}), "");
  EXPECT_EQ(PostCheckQuestion({"One.", "Two."}), "Before this message goes out:\r\r- One.\r- Two.\r\rSend anyway?");
}

class SendChecks : public ::testing::Test {
protected:
  void SetUp() override {
    SetDictionaryFolders({"/usr/share/hunspell"});
    form.emplace();
    Controls(form).FromCombo->SetText("ann@example.org");
    Controls(form).GroupEdit->SetText("alt.e,alt.d,alt.c,alt.b,alt.a");
    Controls(form).SubjEdit->SetText("A tset");
    Controls(form).BodyMemo->SetText("Body text");
  }
  void TearDown() override { SetDictionaryFolders(DefaultDictionaryFolders()); }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> b;
    for (const auto& s : server.Seen()) b.push_back(s.Body);
    return b;
  }

  TTempDir Temp;
  TScopedEnv TmpDir{"TMPDIR", Temp.Path()};
  TRecordingServer server;
  TInetScope scope{server.HostText()};
  TScriptedDialogs dialogs;
  std::optional<TComposerWindow> form;
  const std::string kQuestion =
      "Before this message goes out:\r\r"
      "- This message will be posted as 2 separate articles (multi-posting).\r"
      "- The subject has a spelling mistake: tset.\r\r"
      "Send anyway?";
};

TEST_F(SendChecks, NoSendsNothingYesSendsTheSameRequests) {
  dialogs.Push(TModalResult::No);
  Controls(form).SendBtn->click();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].Text, kQuestion);
  EXPECT_EQ(dialogs.Questions[0].MsgKind, TMsgKind::Confirmation);
  EXPECT_EQ(dialogs.Questions[0].Buttons, TMsgButtons::YesNo);
  EXPECT_TRUE(Bodies().empty());

  dialogs.Questions.clear();
  dialogs.Push(TModalResult::Yes);
  dialogs.Push(TModalResult::Ok);
  dialogs.Push(TModalResult::Ok);
  Controls(form).SendBtn->click();
  ASSERT_EQ(dialogs.Questions.size(), 3u);
  EXPECT_EQ(dialogs.Questions[0].Text, kQuestion);
  EXPECT_EQ(Bodies(), (std::vector<std::string>{MakePostRequest(form->PostFields(), "alt.a,alt.b,alt.c,alt.d", false),
                                                 MakePostRequest(form->PostFields(), "alt.e", false)}));
}

TEST_F(SendChecks, NothingIsAskedWithNothingToSay) {
  Controls(form).GroupEdit->SetText("alt.a");
  Controls(form).SubjEdit->SetText("A test");
  dialogs.Push(TModalResult::Ok);
  Controls(form).SendBtn->click();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].What, TQuestion::WebResult);
  EXPECT_EQ(Bodies().size(), 1u);
}

TEST_F(SendChecks, PreviewAsksOnlyBeforeTheSendThatFollows) {
  dialogs.Push(TModalResult::Cancel);
  Controls(form).PreviewBtn->click();
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_EQ(dialogs.Questions[0].What, TQuestion::WebResult) << "no question before a preview";

  dialogs.Questions.clear();
  dialogs.Push(TModalResult::Ok);
  dialogs.Push(TModalResult::No);
  Controls(form).PreviewBtn->click();
  ASSERT_EQ(dialogs.Questions.size(), 2u);
  EXPECT_EQ(dialogs.Questions[1].Text, kQuestion);
  EXPECT_EQ(Bodies().size(), 2u) << "two previews, no send";
}

}  // namespace
