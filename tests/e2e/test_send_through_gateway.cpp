// The composer's flows and its account check against the posting gateway,
// run as its own process on a free port with a scratch spool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"
#include "tests/kit/ViewerDriving.h"
#include "tests/kit/GatewayProcess.h"
#include "gateway/tests/InnServer.h"
#include "gateway/tests/TestSupport.h"
#include "transport/CookieJar.h"
#include "support/core/Exceptions.h"
#include "support/DialogSeam.h"
#include "settings/ServiceHost.h"
#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "transport/viewer/ResultViewer.h"
#include "transport/viewer/WebResult.h"

using namespace peers;
namespace fs = std::filesystem;

namespace {

// Runs the composer's own windows against a gateway process started for the test, and judges them
// by three traces: the dialogs that were asked, the answer pages that were shown and the articles
// in the gateway's spool. A test calls Start, fills a form, queues its answers in the order the
// dialogs will come, and only then clicks or shows the window, since the dialogs are answered
// inside that call. The recorded questions pile up until a test clears them, so counts and indexes
// are relative to the last clear. Later tests let a queued answer open the real viewer and work
// its page from a timer.
const char kQuestion[] =
    "It seems that you've not been registered at\rCorvalen yet or you have lost your cookie.\r\r"
    "Would you like to register now?";


class GatewayRun : public ::testing::Test {
protected:
  // Each test calls this first, because Gateway and Inet stay empty until then. Port 0 lets the
  // system pick a free port, which is read back from the process. A failed ASSERT here returns
  // from Start but not from the test that called it.
  void Start(bool registration, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--spool", Spool.Path() + "/spool"};
    // With registration on, a first send is answered with the "not registered" page, so tests that
    // are about posting alone turn it off.
    if (!registration) args.push_back("--no-registration");
    args.insert(args.end(), more.begin(), more.end());
    Gateway.emplace(GATEWAY_EXECUTABLE, args);
    ASSERT_GT(Gateway->Port(), 0) << "the gateway did not start";
    // Comes after the port check, since this is what points the composer's requests and ServiceUrl
    // at the port just read.
    Inet.emplace("127.0.0.1:" + std::to_string(Gateway->Port()));
  }
  void Fill(TComposerWindow& form, const std::string& groups) {
    Controls(form).FromCombo->SetText("Ann Example <ann@example.org>");
    Controls(form).GroupEdit->SetText(groups);
    Controls(form).SubjEdit->SetText("Hello");
    Controls(form).BodyMemo->SetText("Line one\r\nLine two");
  }
  // The articles in the spool, each one's Newsgroups line.
  std::vector<std::string> SpooledGroups() const {
    std::vector<std::string> groups;
    const fs::path spool = Spool.Path() + "/spool";
    // Without the folder the iterator below would throw; a spool not yet created counts as no
    // articles.
    if (!fs::exists(spool)) return groups;
    for (const auto& e : fs::directory_iterator(spool)) {
      if (e.path().extension() != ".msg") continue;
      std::ifstream in(e.path());
      // The prefix is 12 characters long. For "Newsgroups: alt.a\r" the last character that is not
      // a CR is at 16, and 16 - 11 gives the length 5 of "alt.a".
      for (std::string line; std::getline(in, line);)
        if (line.rfind("Newsgroups: ", 0) == 0) groups.push_back(line.substr(12, line.find_last_not_of("\r") - 11));
    }
    // A directory is read in no fixed order, so the list is sorted before it is compared.
    std::sort(groups.begin(), groups.end());
    return groups;
  }
  // Registered now: a send to alt.a is posted.
  void ExpectSentToAltA(TComposerWindow& form) {
    // The form must already be filled for alt.a and the spool must still be empty, as the whole
    // spool is compared below. Clearing makes Pages count this send alone.
    dialogs.Questions.clear();
    dialogs.Push(TModalResult::Ok);
    Controls(form).SendBtn->click();
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_NE(Pages()[0].find("Your article was posted to alt.a."), std::string::npos) << Pages()[0];
    EXPECT_EQ(SpooledGroups(), std::vector<std::string>{"alt.a"});
  }
  // Keeps the pages in the order they were shown and leaves out other dialogs, such as the
  // multi-posting question or an error box.
  std::vector<std::string> Pages() const {
    std::vector<std::string> pages;
    for (const auto& q : dialogs.Questions)
      if (q.What == TQuestion::WebResult) pages.push_back(q.PageContent);
    return pages;
  }

  // Members are destroyed from the last to the first, so the scripted dialogs and the host setting
  // go first, then the gateway, and the folder it writes to last.
  TTempDir Spool;
  std::optional<TGatewayProcess> Gateway;
  std::optional<TInetScope> Inet;
  TScriptedDialogs dialogs;
};

TEST_F(GatewayRun, NineGroupsArriveAsThreeArticles) {
  Start(false);
  TComposerWindow form;
  Fill(form, "alt.i,alt.c,alt.a,alt.h,alt.b,alt.g,alt.e,alt.d,alt.f");
  dialogs.Push(TModalResult::Yes);  // the checks: multi-posting
  // One OK for each batch's answer page; the page has to be accepted for the next batch to be
  // sent.
  for (int k = 0; k < 3; ++k) dialogs.Push(TModalResult::Ok);
  Controls(form).SendBtn->click();
  // The nine names are sorted and cut into batches of at most four, so 9 groups give 4 + 4 + 1.
  EXPECT_EQ(SpooledGroups(), (std::vector<std::string>{"alt.a,alt.b,alt.c,alt.d", "alt.e,alt.f,alt.g,alt.h", "alt.i"}));
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[0].find("Your article was posted to alt.a, alt.b, alt.c, alt.d."), std::string::npos) << pages[0];
  EXPECT_NE(pages[2].find("Your article was posted to alt.i."), std::string::npos) << pages[2];
  // One multi-posting question and three answer pages make four; an error box would be a fifth.
  ASSERT_EQ(dialogs.Questions.size(), 4u) << "no error box";
}

TEST_F(GatewayRun, PreviewShowsTheArticleAndSendsOnlyWhenAccepted) {
  Start(false);
  // Both rounds share one gateway and one spool, so the cancelled preview must run first: after
  // the accepted one the spool could no longer be empty.
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    dialogs.Questions.clear();
    TComposerWindow form;
    Fill(form, "alt.b,alt.a,alt.c,alt.d,alt.e,alt.f");
    // The preview page takes the first answer. The later ones are queued only when it is accepted,
    // because a cancelled preview asks nothing more and would leave them for another dialog.
    dialogs.Push(accept ? TModalResult::Ok : TModalResult::Cancel);
    if (accept) {
      dialogs.Push(TModalResult::Yes);  // the checks: multi-posting
      for (int k = 0; k < 2; ++k) dialogs.Push(TModalResult::Ok);
    }
    Controls(form).PreviewBtn->click();
    const auto pages = Pages();
    // Accepted, there is the preview plus one answer page for each of the two batches (4 + 2
    // groups). The multi-posting question is no web page and is not counted.
    ASSERT_EQ(pages.size(), accept ? 3u : 1u);
    EXPECT_NE(pages[0].find("This is the article as it would be posted."), std::string::npos) << pages[0];
    // The newline straight after alt.a makes this match a header naming that group alone; the
    // batch list "alt.a,alt.b,alt.c,alt.d" would not match.
    EXPECT_NE(pages[0].find("Newsgroups: alt.a\n"), std::string::npos) << pages[0];
    const std::vector<std::string> sent = {"alt.a,alt.b,alt.c,alt.d", "alt.e,alt.f"};
    EXPECT_EQ(SpooledGroups(), accept ? sent : std::vector<std::string>{});
  }
}

// Shows the window and lets the message it posts itself be handled.
struct TShownForm {
  TComposerWindow Form;
  bool Closed = false;
  TShownForm() {
    // Connected before the window is shown, so that a close during its first events is not missed.
    QObject::connect(&Form, &TComposerWindow::Closed, [this] { Closed = true; });
    Form.show();
    // Several rounds, because handling one event can post another. The scripted dialogs are
    // answered in here, so a test can look at the questions as soon as the constructor returns.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(GatewayRun, AccountCheckAtStart) {
  Start(true);
  const std::string signUp = ServiceUrl("/rg_enter.xp");
  ASSERT_EQ(signUp, "http://127.0.0.1:" + std::to_string(Gateway->Port()) + "/rg_enter.xp");
  // The case with the cookie stands last because nothing in the loop takes the cookie away again;
  // any case after it would find it too. Cancel in the sign-up viewer is the one answer here that
  // closes the window.
  const struct {
    const char* What;
    bool Cookie;
    std::vector<TModalResult> Answers;
    std::size_t Questions;
    bool StaysOpen;
  } cases[] = {
      {"no cookie, No", false, {TModalResult::No}, 1, true},
      {"no cookie, Yes then OK", false, {TModalResult::Yes, TModalResult::Ok}, 2, true},
      {"no cookie, Yes then Cancel", false, {TModalResult::Yes, TModalResult::Cancel}, 2, false},
      {"cookie present", true, {}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    dialogs.Questions.clear();
    if (c.Cookie) {
      // The domain is the bare host, without the port. The value is made up and not issued by this
      // gateway, and still no question is expected.
      TCookie cookie;
      cookie.Domain = "127.0.0.1";
      cookie.Name = "CVREG";
      cookie.Value = "abc";
      ASSERT_TRUE(StoreCookie(cookie));
    }
    for (const TModalResult r : c.Answers) dialogs.Push(r);
    TShownForm shown;
    // Fatal, because the entries are indexed below and a missing question would be read past the
    // end.
    ASSERT_EQ(dialogs.Questions.size(), c.Questions);
    if (c.Questions > 0) {
      EXPECT_EQ(dialogs.Questions[0].Text, kQuestion);
      EXPECT_EQ(dialogs.Questions[0].MsgKind, TMsgKind::Confirmation);
      EXPECT_EQ(dialogs.Questions[0].Buttons, TMsgButtons::YesNo);
    }
    if (c.Questions > 1) {
      const TQuestion& viewer = dialogs.Questions[1];
      EXPECT_EQ(viewer.What, TQuestion::WebResult);
      EXPECT_EQ(viewer.Text, signUp);
      EXPECT_TRUE(viewer.Browsable);
      EXPECT_EQ(viewer.OkHint, "Close window and continue");
      EXPECT_EQ(viewer.CancelHint, "Close window and exit the program");
    }
    EXPECT_EQ(shown.Form.isVisible(), c.StaysOpen);
    EXPECT_EQ(shown.Closed, !c.StaysOpen);
  }
}

TEST_F(GatewayRun, AccountCheckFailureReachesTheFailureHandler) {
  Start(true);
  dialogs.Push(TModalResult::Yes);
  TAnswer broken;
  // Thrown in place of showing the viewer, while the window is still handling the message it
  // posted to itself, so the exception has to come out through that handler.
  broken.Action = [](const TQuestion&) { throw Exception("the viewer failed"); };
  dialogs.Push(broken);
  dialogs.Push(TModalResult::No);  // the failure report: go on
  TShownForm shown;
  // The sign-up question, the viewer that threw, and the failure report.
  ASSERT_EQ(dialogs.Questions.size(), 3u);
  const TQuestion& report = dialogs.Questions[2];
  EXPECT_NE(report.Text.find(">> the viewer failed <<"), std::string::npos) << report.Text;
  EXPECT_EQ(report.Buttons, TMsgButtons::YesNo);
  EXPECT_TRUE(shown.Form.isVisible()) << "the user went on";
}


TEST_F(GatewayRun, SigningUpInTheViewerLetsTheNextPostThrough) {
  Start(true);
  TComposerWindow form;
  Fill(form, "alt.a");
  dialogs.Push(TModalResult::Ok);
  Controls(form).SendBtn->click();
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_NE(Pages()[0].find("You are not registered here yet"), std::string::npos) << Pages()[0];
  EXPECT_EQ(SpooledGroups(), std::vector<std::string>{});

  // Yes, then the real viewer: the user fills in the gateway's form and leaves with OK.
  dialogs.Questions.clear();
  dialogs.Push(TModalResult::Yes);
  bool registered = false, accepted = false;
  TAnswer viewer;
  viewer.Action = [&](const TQuestion& q) {
    // ShowWebResult does not return until the viewer is closed, so the work in the page is queued
    // before the call and runs in the viewer's own event loop.
    QTimer::singleShot(0, [&] { registered = SignUpInOpenViewer(); });
    accepted = ShowWebResult(q.Text, q.Browsable, q.OkHint, q.CancelHint);
  };
  dialogs.Push(viewer);
  {
    TShownForm shown;
    ASSERT_TRUE(WaitUntil([&] { return accepted; }));
    EXPECT_TRUE(registered);
    EXPECT_TRUE(shown.Form.isVisible());
    shown.Form.hide();
  }

  // The same form that was refused before sends again, which shows that a sign-up made from
  // another window counts for it as well.
  ExpectSentToAltA(form);
}

// Where a page's keys go: the engine's own child widget.
void PressInPage(TResultViewer* f, int key) {
  // The view has no focus proxy until the engine has made its child widget; the view itself is the
  // fallback.
  QWidget* page = f->WebView->focusProxy() ? f->WebView->focusProxy() : f->WebView;
  // Return carries the text "\r" as a real key press does, so that the page sees a character and
  // can submit its form. Other keys are sent without text.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
  QCoreApplication::sendEvent(page, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(page, &release);
}

// The real viewer for a question of the seam, with a script run inside it.
TAnswer InRealViewer(std::function<void(TResultViewer*)> script, bool* accepted) {
  TAnswer a;
  // The script is copied into the answer, but accepted is a plain pointer and must outlive the
  // dialog. The timer is set before the blocking ShowWebResult call, so the script runs while the
  // viewer is open, and the script has to close it.
  a.Action = [script, accepted](const TQuestion& q) {
    QTimer::singleShot(0, [script] {
      TResultViewer* f = nullptr;
      // Two viewers can be open at once, one over the other. The active modal widget is the upper
      // one, so a script gets the viewer opened for its own question.
      const auto newest = [&] {
        TResultViewer* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* v = qobject_cast<TResultViewer*>(w); v && v->isVisible() && QApplication::activeModalWidget() == v) found = v;
        return found;
      };
      // When no viewer turns up the script is not run, so the flags it would set stay false and
      // the test's expectations fail.
      if (!WaitUntil([&] { return (f = newest()) != nullptr; })) return;
      script(f);
    });
    *accepted = ShowWebResult(q.Text, q.Browsable, q.OkHint, q.CancelHint, q.Title);
  };
  return a;
}

// The "not registered" page's link opens the sign-up page; Enter in its form
// registers, and the next send goes through.
TEST_F(GatewayRun, SigningUpFromTheRefusalPageLetsTheNextPostThrough) {
  Start(true);
  TComposerWindow form;
  Fill(form, "alt.a");
  bool refusedSeen = false, registered = false, answerAccepted = false, signUpAccepted = false;
  // The two answers nest: the click on the link in the first page opens the sign-up viewer, which
  // takes the second answer while the first script is still waiting.
  dialogs.Push(InRealViewer(
      [&](TResultViewer* f) {
        refusedSeen = WaitForPage(f, "Not registered");
        EXPECT_EQ(f->windowTitle(), "Answer 1 of 1: alt.a");
        RunJs(f, "document.querySelector('a[href=\"/rg_enter.xp\"]').click()");
        // The sign-up page is shown over this one and closed again.
        EXPECT_TRUE(WaitUntil([&] { return dialogs.Questions.size() == 2; }));
        // The second question is recorded before its viewer has closed, so the script also waits
        // until its own viewer is the active one again before pressing OK.
        EXPECT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget() == f; }));
        f->OkButton->click();
      },
      &answerAccepted));
  dialogs.Push(InRealViewer(
      [&](TResultViewer* f) {
        if (!WaitForPage(f, "Register with Corvalen")) return;
        // The focus ends in the email field, so that Enter goes to the form.
        RunJs(f, "document.getElementById('name').value = 'Ann';"
                 "document.getElementById('email').value = 'ann@example.org';"
                 "document.getElementById('email').focus();");
        f->WebView->setFocus();
        PressInPage(f, Qt::Key_Return);
        registered = WaitForPage(f, "Registered");
        // Enter must submit the page's form and not reach the dialog's buttons.
        EXPECT_TRUE(f->isVisible()) << "Enter in the form closed the viewer";
        f->OkButton->click();
      },
      &signUpAccepted));
  // Returns after both viewers have closed, so the flags set by the scripts can be read right
  // away.
  Controls(form).SendBtn->click();
  EXPECT_TRUE(refusedSeen);
  EXPECT_TRUE(registered);
  EXPECT_TRUE(answerAccepted);
  EXPECT_TRUE(signUpAccepted);
  ASSERT_EQ(dialogs.Questions.size(), 2u);
  EXPECT_EQ(dialogs.Questions[1].Text, ServiceUrl("/rg_enter.xp"));
  EXPECT_TRUE(dialogs.Questions[1].Browsable);
  EXPECT_EQ(SpooledGroups(), std::vector<std::string>{});

  ExpectSentToAltA(form);
}

// The Additional page's Reply-To, through the gateway into a real news
// server, and read back over NNTP as a reader gets it.
TEST_F(GatewayRun, ReplyToTypedOnTheAdditionalPageReachesTheArticle) {
  TInnServer inn;
  if (const std::string why = inn.Start({"test.one"}); !why.empty()) GTEST_SKIP() << "INN cannot be started here: " << why;
  Start(false, {"--nntp", "127.0.0.1:" + std::to_string(inn.Port())});
  TComposerWindow form;
  Fill(form, "test.one");
  Controls(form).ReplyEdit->SetText("Jörg Müller <jm@example.org>");
  Controls(form).OtherMemo->SetText("Followup-To: poster\r\nX-Composer-Test: yes");
  dialogs.Push(TModalResult::Ok);
  Controls(form).SendBtn->click();
  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("Your article was posted to test.one."), std::string::npos) << pages[0];
  // The page shows the name as typed, with the angle brackets escaped for HTML; the article
  // further down carries the encoded form.
  EXPECT_NE(pages[0].find("<tr><th>Reply-To</th><td>Jörg Müller &lt;jm@example.org&gt;</td></tr>"), std::string::npos)
      << pages[0];

  TNntpTalk nntp(inn.Port());
  // Reads the greeting the server sends on its own; left unread, it would be taken for the reply
  // to the next command.
  nntp.Line();
  nntp.Command("MODE READER");
  std::string article;
  // innd files the article a moment after it answered 240.
  for (int i = 0; i < 50 && article.empty(); ++i) {
    // "211 1 " means the group holds one article, and GROUP makes it the current one, so ARTICLE
    // needs no number. ARTICLE is not sent before that. Fifty tries 100 ms apart give up after
    // about five seconds.
    if (nntp.Command("GROUP test.one").rfind("211 1 ", 0) == 0 && nntp.Command("ARTICLE").rfind("220", 0) == 0)
      article = nntp.Block();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(article.empty());
  // A header holds ASCII, so the name becomes a base64 encoded word while the address stays
  // readable. The line breaks on both sides make it match the complete header line.
  EXPECT_NE(article.find("\r\nReply-To: =?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.org>\r\n"), std::string::npos)
      << article;
  EXPECT_NE(article.find("\r\nFollowup-To: poster\r\n"), std::string::npos) << article;
  EXPECT_NE(article.find("\r\nX-Composer-Test: yes\r\n"), std::string::npos) << article;
}

}  // namespace
