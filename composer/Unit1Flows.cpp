// The composer window's Preview and Send buttons.
#include "Unit1.h"
#include "Unit1Senders.h"

namespace {
void Remember(TForm1* form) {
  if (TForm1Senders* senders = Senders(form)) RememberSender(*senders, senders->SenderProfiles);
}
}  // namespace

void TForm1::PreviewBtnClick() {
  Remember(this);
  UpdateCommandState();
}

void TForm1::SendBtnClick() {
  Remember(this);
  UpdateCommandState();
}
