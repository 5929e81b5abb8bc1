#include "support/Application.h"
#include "support/FontConfigWarmUp.h"
#include "support/Translations.h"
#include "composer/Entry.h"
#include "composer/ProgramArguments.h"
#include "transport/viewer/WebResult.h"

int main(int argc, char** argv) {
  InstallTextLookup();
  // Help, version and a bad command line need no display, so no GUI application either.
  const QStringList args = ArgumentList(argc, argv);
  if (AsksForInformation(args) || FailsWithoutDisplay(args)) {
    QCoreApplication core(argc, argv);
    InstallTranslations(core);
    TakeCommandLine(QCoreApplication::arguments());
    return 0;
  }
  // While the application connects to the display.
  const TFontConfigWarmUp fonts;
  // Nothing is set here for the web engine: the viewer module settles what it
  // needs when it is first loaded (transport/viewer/WebEngineSetup.h).
  TApplication app(argc, argv);
  InstallTranslations(app);
  TakeCommandLine(QCoreApplication::arguments());
  InstallWebResultViewer();
  if (const std::string cancel = CancelFileArgument(QCoreApplication::arguments()); !cancel.empty())
    return RunCancelEntry(app, cancel);
  return RunEntry(app);
}
