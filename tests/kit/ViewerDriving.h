#pragma once
// Driving a real result viewer from a test: waiting in the event loop,
// running script in its page, finding the one on screen.
#include <QApplication>
#include <QPushButton>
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

// The gateway's sign-up page in the viewer that is opening: fills in the
// form, sends it and leaves with OK. True when the page said "Registered".
inline bool SignUpInOpenViewer() {
  TResultViewer* f = nullptr;
  if (!WaitUntil([&] { return (f = OpenViewer()) != nullptr; }) || !WaitForPage(f, "Register with Corvalen")) return false;
  RunJs(f, "document.getElementById('name').value = 'Ann';"
           "document.getElementById('email').value = 'ann@example.org';"
           "document.forms[0].submit();");
  const bool registered = WaitForPage(f, "Registered");
  f->OkButton->click();
  return registered;
}
