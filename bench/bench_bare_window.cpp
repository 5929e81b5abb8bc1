// The yardstick of bench_start_up: a Qt Widgets program that only shows an
// empty window, built with the same flags as the program. With --text the
// window shows one line of text, which is what any window with words in it
// pays on top: the font configuration, a font and its glyphs.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(640, 480);
  if (text) (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("One line of text"), &window));
  window.show();
  return app.exec();
}
