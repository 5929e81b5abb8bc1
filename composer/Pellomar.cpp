#include <QCoreApplication>

#include "support/Application.h"
#include "composer/Entry.h"
#include "transport/viewer/WebResult.h"

int main(int argc, char** argv) {
  // The result viewer's web engine needs this before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication app(argc, argv);
  InstallWebResultViewer();
  return RunEntry(app);
}
