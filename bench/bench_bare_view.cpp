// The first viewer's yardstick in bench_start_up: a bare Qt program that,
// once it has settled for a second as the composer's run does, makes a
// QWebEngineView, shows it and loads the given page, and a second later does
// the same with a second view; prints the milliseconds from each start to its
// loadFinished(true). Built with the same flags as the program.
//   bench_bare_view PAGE
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUrl>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
  for (const char* end : {" ", "\n"}) {
    const auto started = std::chrono::steady_clock::now();
    QWebEngineView view;
    view.resize(620, 420);
    view.show();
    QEventLoop loaded;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
      if (!ok) return;
      const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - started;
      std::printf("%.1f%s", ms.count(), end);
      loaded.quit();
    });
    view.load(page);
    loaded.exec();
    settle.restart();
    while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return 0;
}
