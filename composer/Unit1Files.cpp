// The composer window's Save and Load buttons and its close query.
#include "Unit1.h"

void TForm1::Button2Click() {}

void TForm1::Button4Click() {}

bool TForm1::FormCloseQuery() { return true; }
