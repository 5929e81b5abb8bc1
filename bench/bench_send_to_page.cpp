// From pressing Send to the first answer page shown in the result viewer,
// with the posting gateway on loopback: the first viewer of a run (which
// starts the web engine) and the later ones. A timing loop, not Google
// Benchmark: the first viewer happens once per process.
//   bench_send_to_page [later-runs]
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/kit/GatewayProcess.h"
#include "tests/kit/TempHome.h"
#include "tests/kit/TestPeers.h"
#include "support/Application.h"
#include "transport/CookieJar.h"
#include "composer/ComposerWindow.h"
#include "transport/viewer/ResultViewer.h"

using Clock = std::chrono::steady_clock;

namespace {

// Notes when a viewer's page has loaded, then leaves the viewer with OK.
class TPageWatch : public QObject {
public:
  Clock::time_point Opened, Shown;
  bool Seen = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* viewer = qobject_cast<TResultViewer*>(watched)) {
        Opened = Clock::now();
        connect(viewer->WebView->page(), &QWebEnginePage::loadFinished, viewer, [this, viewer](bool ok) {
          if (!ok || Seen) return;
          Shown = Clock::now();
          Seen = true;
          QTimer::singleShot(0, viewer->OkButton, &QPushButton::click);
        });
      }
    return QObject::eventFilter(watched, event);
  }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int later = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const TTempHome home;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication app(argc, argv);
  InstallWebResultViewer();

  peers::TTempDir spool;
  TGatewayProcess gateway(GATEWAY_EXECUTABLE,
                          {"--listen", "127.0.0.1:0", "--spool", spool.Path() + "/spool", "--no-registration"});
  if (gateway.Port() == 0) {
    std::fprintf(stderr, "the gateway did not start\n");
    return 1;
  }
  setenv("PELLOMAR_SERVICE_HOST", ("127.0.0.1:" + std::to_string(gateway.Port())).c_str(), 1);
  // A signed-up user: the window asks nothing at start.
  TCookie cookie;
  cookie.Domain = "127.0.0.1";
  cookie.Name = "CVREG";
  cookie.Value = "bench";
  StoreCookie(cookie);

  TComposerWindow form;
  form.Params.clear();  // our argument is no message file
  form.show();
  QCoreApplication::processEvents();
  form.FromCombo->SetText("Ann Example <ann@example.org>");
  form.GroupEdit->SetText("alt.test");
  form.SubjEdit->SetText("Timing");
  form.BodyMemo->SetText("A short article.\r\nTwo lines.");
  if (!form.SendBtn->isEnabled()) {
    std::fprintf(stderr, "Send is not enabled\n");
    return 1;
  }

  TPageWatch watch;
  app.installEventFilter(&watch);
  std::vector<double> times, opened;
  for (int i = 0; i <= later; ++i) {
    watch.Seen = false;
    const Clock::time_point pressed = Clock::now();
    form.SendBtn->click();
    if (!watch.Seen) {
      std::fprintf(stderr, "run %d: no page was shown\n", i);
      return 1;
    }
    times.push_back(Ms(watch.Shown - pressed));
    opened.push_back(Ms(watch.Opened - pressed));
  }
  form.hide();

  const auto report = [](const char* what, const std::vector<double>& t) {
    std::vector<double> rest(t.begin() + 1, t.end());
    std::sort(rest.begin(), rest.end());
    std::printf("%s: first of the run %.1f ms; later (%zu) median %.1f ms, min %.1f ms, max %.1f ms\n", what,
                t.front(), rest.size(), rest[rest.size() / 2], rest.front(), rest.back());
  };
  report("Send to page shown ", times);
  report("Send to viewer open", opened);
  return 0;
}
