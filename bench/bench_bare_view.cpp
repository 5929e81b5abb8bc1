// The first viewer's yardstick in bench_start_up: a bare Qt program that,
// once it has settled for a second as the composer's run does, makes a
// QWebEngineView, shows it and loads the given page; prints the milliseconds
// from that moment to loadFinished(true). Built with the same flags as the
// program.
//   bench_bare_view PAGE
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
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
  const auto started = std::chrono::steady_clock::now();
  QWebEngineView view;
  view.resize(620, 420);
  view.show();
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
    if (!ok) return;
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - started;
    std::printf("%.1f\n", ms.count());
    app.quit();
  });
  view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
  return app.exec();
}
