#include <QCoreApplication>

#include "Application.h"
#include "Entry.h"
#include "Unit3.h"

int main(int argc, char** argv) {
  // The result viewer's web engine needs this before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication app(argc, argv);
  InstallWebResultViewer();
  return RunEntry(app);
}
