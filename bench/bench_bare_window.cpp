// The yardstick of bench_start_up: a Qt Widgets program that only shows an
// empty window, built with the same flags as the program.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(640, 480);
  window.show();
  return app.exec();
}
