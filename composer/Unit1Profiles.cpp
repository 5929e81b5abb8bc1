// The composer window's sender history.
#include "Unit1.h"
#include "Unit1Senders.h"

void TForm1::FromComboClick() {
  if (TForm1Senders* senders = Senders(this)) RestoreSender(*senders, senders->SenderProfiles);
}
