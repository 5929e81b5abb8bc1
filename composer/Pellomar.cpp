#include <QMainWindow>

#include "Application.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  app.SetTitle("Pellomar");
  QMainWindow w;
  w.setWindowTitle("Pellomar!");
  w.resize(520, 420);
  w.show();
  return app.exec();
}
