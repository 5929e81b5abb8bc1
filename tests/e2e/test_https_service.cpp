// The composer across the Internet: the gateway behind a TLS front (stunnel4)
// with certificates from a test CA made by openssl, the gateway on 127.0.0.2
// at the port its front takes on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <optional>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "gateway/tests/TlsFront.h"
#include "settings/ProgramConfig.h"
#include "tests/kit/GatewayProcess.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TestPeers.h"
#include "tests/kit/ViewerDriving.h"
#include "transport/viewer/ResultViewer.h"
#include "transport/viewer/WebResult.h"

using namespace peers;
namespace fs = std::filesystem;

namespace {

const char* const kCerts[] = {"good", "wrongname", "stranger", "expired"};

class HttpsService : public ::testing::Test {
protected:
  void Start(bool registration) {
    if (const std::string why = MakeTestCertificates(Dir.Path() + "/certs"); !why.empty()) GTEST_SKIP() << why;
    // Behind the front on 127.0.0.2 at the port the front takes on 127.0.0.1.
    const int port = TInnServer::FreePort();
    std::vector<std::string> args = {"--listen", "127.0.0.2:" + std::to_string(port), "--spool", Dir.Path() + "/spool"};
    if (!registration) args.push_back("--no-registration");
    Gateway.emplace(GATEWAY_EXECUTABLE, args);
    // The good certificate's front at the gateway's own port: the name and
    // port the composer gives (localhost:port) are then the gateway's own.
    std::vector<TTlsFront::TService> fronts;
    for (const char* cert : kCerts) fronts.push_back({cert, port, fronts.empty() ? port : 0, "127.0.0.2"});
    if (const std::string why = Front.Start(Dir.Path() + "/certs", fronts); !why.empty()) GTEST_SKIP() << why;
    Inet.emplace(Address(0));
  }
  std::string Address(std::size_t cert) const { return "https://localhost:" + std::to_string(Front.Port(cert)); }
  std::size_t Spooled() const {
    std::size_t n = 0;
    if (fs::exists(Dir.Path() + "/spool"))
      for (const auto& e : fs::directory_iterator(Dir.Path() + "/spool")) n += e.path().extension() == ".msg";
    return n;
  }
  void Fill(TComposerWindow& form) {
    Controls(form).FromCombo->SetText("Ann Example <ann@example.org>");
    Controls(form).GroupEdit->SetText("alt.test");
    Controls(form).SubjEdit->SetText("Hello");
    Controls(form).BodyMemo->SetText("Over TLS");
  }

  TTempDir Dir;
  std::optional<TGatewayProcess> Gateway;
  TTlsFront Front;
  std::optional<TInetScope> Inet;
  TScriptedDialogs Dialogs;
};

// A good certificate from the CA file posts; a wrong name, an unknown CA and
// an expired certificate each say so and send nothing, with the CA file or,
// for the test CA, without it (the system's store does not know it).
TEST_F(HttpsService, CertificatesAreCheckedAndEachFailureSaysWhy) {
  Start(false);
  const std::string caFile = Dir.Path() + "/certs/ca.pem";
  const struct {
    std::size_t Cert;
    bool WithCaFile;
    const char* Error;  // empty: posted
  } cases[] = {
      {0, true, ""},
      {1, true, "The server's security certificate is for another name than the server's"},
      {2, true, "The server's security certificate was issued by a certificate authority that is not trusted"},
      {3, true, "The server's security certificate has expired or is not yet valid"},
      {0, false, "The server's security certificate was issued by a certificate authority that is not trusted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kCerts[c.Cert]) + (c.WithCaFile ? " with the CA file" : " without it"));
    TScopedEnv ca("PELLOMAR_CA_FILE", c.WithCaFile ? std::optional<std::string>(caFile) : std::nullopt);
    Inet->SetHost(Address(c.Cert));
    const std::size_t before = Spooled();
    const long long reached = Front.BytesToServer(c.Cert);
    TComposerWindow form;
    Fill(form);
    Dialogs.Questions.clear();
    if (!*c.Error) Dialogs.Push(TModalResult::Ok);
    Controls(form).SendBtn->click();
    ASSERT_EQ(Dialogs.Questions.size(), 1u);
    if (*c.Error) {
      EXPECT_EQ(Dialogs.Questions[0].Text, std::string("Error sending message: ") + c.Error);
      EXPECT_EQ(Front.BytesToServer(c.Cert), reached) << "nothing crossed the connection";
      EXPECT_EQ(Spooled(), before);
    } else {
      EXPECT_EQ(Dialogs.Questions[0].What, TQuestion::WebResult);
      EXPECT_NE(Dialogs.Questions[0].PageContent.find("Your article was posted to alt.test."), std::string::npos)
          << Dialogs.Questions[0].PageContent;
      EXPECT_EQ(Spooled(), before + 1);
      // The count the failures are held to sees a post once its connection closes.
      InetClose();
      EXPECT_TRUE(WaitUntil([&] { return Front.BytesToServer(c.Cert) > reached; }, 5000));
    }
  }
}

// The sign-up page in the real viewer over HTTPS, its certificate from the CA
// file; the cookie it sets lets the next post through.
TEST_F(HttpsService, SigningUpAndPostingOverHttps) {
  Start(true);
  TScopedEnv ca("PELLOMAR_CA_FILE", Dir.Path() + "/certs/ca.pem");
  bool registered = false, accepted = false;
  TAnswer viewer;
  viewer.Action = [&](const TQuestion& q) {
    QTimer::singleShot(0, [&] { registered = SignUpInOpenViewer(); });
    accepted = ShowWebResult(q.Text, q.Browsable, q.OkHint, q.CancelHint);
  };
  Dialogs.Push(TModalResult::Yes);
  Dialogs.Push(viewer);
  {
    TComposerWindow shown;
    shown.show();
    ASSERT_TRUE(WaitUntil([&] { return accepted; }));
    ASSERT_GE(Dialogs.Questions.size(), 2u);
    EXPECT_EQ(Dialogs.Questions[1].Text, Address(0) + "/rg_enter.xp");
    EXPECT_TRUE(registered);
    shown.hide();
  }
  Dialogs.Questions.clear();
  TComposerWindow form;
  Fill(form);
  Dialogs.Push(TModalResult::Ok);
  Controls(form).SendBtn->click();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_NE(Dialogs.Questions[0].PageContent.find("Your article was posted to alt.test."), std::string::npos)
      << Dialogs.Questions[0].PageContent;
  EXPECT_EQ(Spooled(), 1u);
}

}  // namespace
