// The composer window's Save and Load buttons and its close query.
#include "Unit1.h"

void TForm1::Button2Click() { FMessageFiles.SaveMessage(); }

void TForm1::Button4Click() { FMessageFiles.LoadMessage(); }

bool TForm1::FormCloseQuery() { return FMessageFiles.FormCloseQuery(); }
