#include "support/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "support/QtString.h"
#include "support/core/Texts.h"

namespace {

std::string QtTextLookup(const char* context, const char* source) {
  return FromQ(QCoreApplication::translate(context, source));
}

// The catalogue "<name>_<language>.qm" in `folder`, falling back from
// "de_DE" to "de"; owned by `app` once installed.
bool Install(QCoreApplication& app, const QString& name, const QString& language, const QString& folder) {
  auto* translator = new QTranslator(&app);
  if (translator->load(name + QLatin1Char('_') + language, folder) && QCoreApplication::installTranslator(translator))
    return true;
  delete translator;
  return false;
}

}  // namespace

void InstallTextLookup() { SetTextLookup(&QtTextLookup); }

void InstallTranslations(QCoreApplication& app) {
  for (QString language : QLocale::system().uiLanguages()) {
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    // The source texts are English: a later language must not win over it.
    if (language == QLatin1String("C") || language.startsWith(QLatin1String("en"))) return;
    if (!Install(app, QStringLiteral("pellomar"), language, QStringLiteral(":/i18n"))) continue;
    // Qt's own dialogs and buttons in the same language.
    Install(app, QStringLiteral("qt"), language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return;
  }
}
