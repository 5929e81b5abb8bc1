#include "Application.h"
#include "Entry.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  return RunEntry(app);
}
