#pragma once
// Notes when a result viewer's page has loaded, then leaves the viewer with OK.
// The viewer is known by its class name and its controls' names: like the
// program, a benchmark links no Qt WebEngine, so the engine loads when the
// program loads it.
#include <QEvent>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class TPageWatch : public QObject {
  Q_OBJECT
public:
  using Clock = std::chrono::steady_clock;
  Clock::time_point Opened, Shown;
  bool Seen = false;
  // Runs once the page is shown, before OK; empty: OK at once.
  std::function<void()> BeforeOk;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qstrcmp(watched->metaObject()->className(), "TResultViewer") == 0) {
      Opened = Clock::now();
      FViewer = static_cast<QWidget*>(watched);
      connect(FViewer->findChild<QWidget*>("WebView"), SIGNAL(loadFinished(bool)), this, SLOT(PageLoaded(bool)));
    }
    return QObject::eventFilter(watched, event);
  }

private slots:
  void PageLoaded(bool ok) {
    if (!ok || Seen) return;
    Shown = Clock::now();
    Seen = true;
    QPushButton* okButton = FViewer->findChild<QPushButton*>("OkButton");
    QTimer::singleShot(0, okButton, [this, okButton] {
      if (BeforeOk) BeforeOk();
      okButton->click();
    });
  }

private:
  QWidget* FViewer = nullptr;
};
