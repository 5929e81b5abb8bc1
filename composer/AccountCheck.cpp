#include "composer/AccountCheck.h"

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

void TAccountCheck::Run() {
  if (InetCookieExists(ServiceUrl(), kRegistrationCookie)) return;
  if (AskConfirmation(TrText("AccountCheck", kRegisterQuestion), TMsgButtons::YesNo) != TModalResult::Yes) return;
  if (Dialogs().ShowWebResult(ServiceUrl(kSignUpPath), true, TrText("AccountCheck", "Close window and continue"),
                              TrText("AccountCheck", "Close window and exit the program")))
    return;
  emit Declined();
}
