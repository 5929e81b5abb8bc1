#include "support/Application.h"
#include "composer/Entry.h"
#include "transport/viewer/WebResult.h"

int main(int argc, char** argv) {
  // Nothing is set here for the web engine: the viewer module settles what it
  // needs when it is first loaded (transport/viewer/WebEngineSetup.h).
  TApplication app(argc, argv);
  InstallWebResultViewer();
  return RunEntry(app);
}
