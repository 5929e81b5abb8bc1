#include <QCoreApplication>

#include "support/Application.h"
#include "composer/Entry.h"
#include "composer/ProgramArguments.h"
#include "transport/viewer/WebResult.h"

int main(int argc, char** argv) {
  // Help and version need no display, so no GUI application either.
  if (AsksForInformation(ArgumentList(argc, argv))) {
    QCoreApplication core(argc, argv);
    TakeCommandLine(QCoreApplication::arguments());
    return 0;
  }
  // The result viewer's web engine needs this before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication app(argc, argv);
  TakeCommandLine(QCoreApplication::arguments());
  InstallWebResultViewer();
  return RunEntry(app);
}
