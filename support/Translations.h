#pragma once

class QCoreApplication;

// Makes the program's own texts (TrText) go through Qt's installed translators.
void InstallTextLookup();

// The program's catalogue and Qt's own in the user's first language that has
// one (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); none when English comes first.
// The translators belong to `app`.
void InstallTranslations(QCoreApplication& app);
