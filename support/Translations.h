#pragma once

// Makes the program's own texts (TrText) go through Qt's installed translators.
void InstallTextLookup();
