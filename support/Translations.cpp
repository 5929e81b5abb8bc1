#include "support/Translations.h"

#include <QCoreApplication>

#include "support/QtString.h"
#include "support/core/Texts.h"

namespace {
std::string QtTextLookup(const char* context, const char* source) {
  return FromQ(QCoreApplication::translate(context, source));
}
}  // namespace

void InstallTextLookup() { SetTextLookup(&QtTextLookup); }
