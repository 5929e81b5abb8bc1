// The composer window's Preview and Send buttons.
#include "Unit1.h"

void TForm1::PreviewBtnClick() { UpdateCommandState(); }

void TForm1::SendBtnClick() { UpdateCommandState(); }
