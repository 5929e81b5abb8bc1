// The composer window's sender history.
#include "Unit1.h"

void TForm1::FromComboClick() {}
