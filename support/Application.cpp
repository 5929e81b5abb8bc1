#include "support/Application.h"

#include <QCursor>
#include <QEvent>
#include <QWidget>

#include <cstdlib>

#include "support/core/Exceptions.h"
#include "support/QtText.h"

namespace {
TApplication* gApplication = nullptr;

std::string HintOf(QObject* o) {
  for (auto* w = qobject_cast<QWidget*>(o); w; w = w->parentWidget()) {
    if (!w->toolTip().isEmpty()) return FromQ(w->toolTip());
    if (w->isWindow()) break;
  }
  return {};
}
}  // namespace

TApplication* Application() { return gApplication; }

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  gApplication = this;
  installEventFilter(this);
}

TApplication::~TApplication() {
  if (gApplication == this) gApplication = nullptr;
}

void TApplication::SetHint(const std::string& hint) {
  if (hint == FHint) return;
  FHint = hint;
  if (OnHint) OnHint();
}

QWidget* TApplication::ActiveForm() const {
  if (QWidget* active = activeWindow()) return active;
  return FActiveForm && FActiveForm->isVisible() ? FActiveForm.data() : nullptr;
}

std::string TApplication::Title() const { return FTitle.empty() ? FromQ(applicationDisplayName()) : FTitle; }
// Not Qt's display name: on X11 Qt appends that to every window caption.
void TApplication::SetTitle(const std::string& title) { FTitle = title; }

void TApplication::Terminate() {
  FTerminated = true;
  quit();
}

void TApplication::Halt(int code) { std::_Exit(code); }

void TApplication::HandleException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;  // a stop is never shown
  if (OnException) OnException(e);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (!OnException) throw;
    HandleException(e);
  }
  return false;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) FActiveForm = static_cast<QWidget*>(watched);
      break;
    case QEvent::Enter:
      if (watched->isWidgetType()) SetHint(HintOf(watched));
      break;
    case QEvent::Leave:
      if (watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Leaving a child for its parent shows the parent's hint; leaving the window clears it.
        QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
        SetHint(parent && parent->underMouse() ? HintOf(parent) : std::string());
      }
      break;
    case QEvent::Hide:
      // A window closing under a resting mouse sends no Leave: its hint must
      // not outlive it in the window below.
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() && !FHint.empty()) {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        if (!under || under->window() == watched) SetHint(std::string());
        else SetHint(HintOf(under));
      }
      break;
    case QEvent::ToolTipChange:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->underMouse()) SetHint(HintOf(watched));
      break;
    default:
      break;
  }
  return QApplication::eventFilter(watched, event);
}
