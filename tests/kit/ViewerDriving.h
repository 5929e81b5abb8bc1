#pragma once
// Driving a real result viewer from a test: waiting in the event loop,
// running script in its page, finding the one on screen.
#include <QApplication>
#include <QVariant>
#include <QWebEngineView>

#include <functional>

#include "tests/kit/LoopWait.h"
#include "transport/viewer/ResultViewer.h"

inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000) { return WaitInLoop(done, ms); }

inline QVariant RunJs(TResultViewer* f, const QString& script) {
  QVariant result;
  bool done = false;
  f->WebView->page()->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  WaitUntil([&] { return done; });
  return result;
}

inline bool WaitForPage(TResultViewer* f, const QString& title) {
  return WaitUntil([&] { return f->WebView->title() == title; }) &&
         WaitUntil([&] { return RunJs(f, "document.readyState").toString() == "complete"; });
}

inline TResultViewer* OpenViewer() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TResultViewer*>(w); f && f->isVisible()) return f;
  return nullptr;
}
