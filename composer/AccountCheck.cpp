// The check of the service's registration cookie once the window is on screen.
#include "composer/ComposerWindow.h"

#include <utility>

#include "support/DialogSeam.h"
#include "transport/ServiceConnection.h"
#include "settings/ServiceHost.h"
#include "support/core/Texts.h"

namespace {
constexpr const char* kRegistrationCookie = "CVREG";
constexpr const char* kRegisterQuestion = TEXT_NOOP(
    "AccountCheck",
    "It seems that you've not been registered at\rCorvalen yet or you have lost your cookie.\r\r"
    "Would you like to register now?");
}  // namespace

void TComposerWindow::WMUser() {
  // A message left by a crash comes first: the account check may end the program.
  FRecovery.OfferLeftCopy();
  CheckServiceAccount();
  if (!isVisible()) return;
  // A followup needs the registration the check may just have made.
  const TNewsTarget target = std::exchange(NewsTarget, {});
  if (target.Kind == TNewsTarget::TKind::Article && FFollowups.Open(target)) {
    BodyCaretBelow();
    return;
  }
  if (target.Kind == TNewsTarget::TKind::Group) FFollowups.Open(target);
  // The sign-up page is a window of its own and takes the selection with it.
  EnterFrom();
}

// Failures are not caught here: they reach the application's failure handler.
void TComposerWindow::CheckServiceAccount() {
  if (InetCookieExists(ServiceUrl(), kRegistrationCookie)) return;
  if (AskConfirmation(TrText("AccountCheck", kRegisterQuestion), TMsgButtons::YesNo) != TModalResult::Yes) return;
  if (Dialogs().ShowWebResult(ServiceUrl(kSignUpPath), true, TrText("AccountCheck", "Close window and continue"),
                              TrText("AccountCheck", "Close window and exit the program")))
    return;
  // Declining the sign-up page ends the program, through the close query.
  close();
}
