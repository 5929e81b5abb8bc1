// The yardstick of bench_start_up: a Qt Widgets program that only shows an
// empty window, built with the same flags as the program. With --text the
// window shows one line of text, which is what any window with words in it
// pays on top: the font configuration, a font and its glyphs. With --fields it
// holds a line edit and a text field with text in both, the least a window to
// write a message in has.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
  const bool fields = argc > 1 && std::strcmp(argv[1], "--fields") == 0;
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(640, 480);
  if (text) (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("One line of text"), &window));
  if (fields) {
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(QStringLiteral("A subject"), &window);
    layout->addWidget(line);
    layout->addWidget(new QPlainTextEdit(QStringLiteral("A short article.\nTwo lines."), &window));
    line->setFocus();
  }
  window.show();
  return app.exec();
}
