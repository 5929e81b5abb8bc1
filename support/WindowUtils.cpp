#include "support/WindowUtils.h"

#include <QGuiApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "support/QtString.h"
#include "support/core/StrUtils.h"
#include "support/X11Frame.h"
#include "support/core/Exceptions.h"
#include "support/core/Texts.h"

namespace {

int BusyCount = 0;
TCursor SavedCursor = crDefault;
TCursor CurrentScreenCursor = crDefault;

std::vector<std::pair<std::string, QCursor>>& CursorTable() {
  static std::vector<std::pair<std::string, QCursor>> table;
  return table;
}

// The client area a placement gives a window with a given frame.
using TPlacement = std::function<QRect(const QMargins& frame)>;

// Places a window again at its first expose, when the frame it was placed
// with turned out different from the one the window manager added.
class TPendingPlacement final : public QObject {
public:
  static constexpr const char* kName = "PendingPlacement";
  TPendingPlacement(QWidget* window, TPlacement place, const QMargins& used)
      : QObject(window), FWindow(window), FPlace(std::move(place)), FUsed(used) {
    setObjectName(kName);
    window->windowHandle()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* handle = qobject_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && handle && handle->isExposed()) {
      const QMargins real = handle->frameMargins();
      // A maximized window's bounds are the window manager's.
      const bool managed = FWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
      if (real != FUsed && !managed) FWindow->setGeometry(FPlace(real));
      handle->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

private:
  QWidget* FWindow;
  TPlacement FPlace;
  QMargins FUsed;
};

void Place(QWidget* window, const TPlacement& place) {
  const QMargins frame = FrameMargins(window);
  // Placing the client area keeps Qt from guessing at the frame itself.
  window->setGeometry(place(frame));
  if (!window->isWindow() || window->testAttribute(Qt::WA_Mapped) || !window->windowHandle()) return;
  delete window->findChild<QObject*>(TPendingPlacement::kName, Qt::FindDirectChildrenOnly);
  new TPendingPlacement(window, place, frame);
}

}  // namespace

QCursor CursorOf(TCursor number) {
  switch (number) {
    case crArrow: return QCursor(Qt::ArrowCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crHourGlass: return QCursor(Qt::WaitCursor);
    case crNo: return QCursor(Qt::ForbiddenCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    default: break;
  }
  const auto& table = CursorTable();
  const auto index = static_cast<std::size_t>(number - FirstRegisteredCursor);
  if (number >= FirstRegisteredCursor && index < table.size()) return table[index].second;
  return QCursor(Qt::ArrowCursor);
}

TCursor ScreenCursor() { return CurrentScreenCursor; }

void SetScreenCursor(TCursor number) {
  CurrentScreenCursor = number;
  // One application-wide cursor, kept as a single entry of Qt's override stack.
  if (number == crDefault) {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  } else if (QGuiApplication::overrideCursor()) {
    QGuiApplication::changeOverrideCursor(CursorOf(number));
  } else {
    QGuiApplication::setOverrideCursor(CursorOf(number));
  }
}

void BeginBusy() {
  if (BusyCount == 0) {
    SavedCursor = ScreenCursor();
    SetScreenCursor(crHourGlass);
  }
  ++BusyCount;
}

void EndBusy() {
  if (--BusyCount == 0) SetScreenCursor(SavedCursor);
}

TCursor RegisterCursor(const std::string& name, const QCursor& cursor) {
  auto& table = CursorTable();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (AnsiSameText(table[i].first, name)) return FirstRegisteredCursor + static_cast<TCursor>(i);
  table.emplace_back(name, cursor);
  return FirstRegisteredCursor + static_cast<TCursor>(table.size() - 1);
}

void SetWidgetCursor(QWidget* widget, TCursor number) {
  if (number == crDefault)
    widget->unsetCursor();
  else
    widget->setCursor(CursorOf(number));
}

QPoint CenteredPosition(QSize screen, QSize form) {
  // Integer division truncates toward zero, also for a form larger than the screen.
  return {(screen.width() - form.width()) / 2, (screen.height() - form.height()) / 2};
}

QMargins FrameMargins(const QWidget* window) {
  if (!window->isWindow()) return {};
  const QRect outer = window->frameGeometry();
  const QRect client = window->geometry();
  const QMargins measured(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                          outer.bottom() - client.bottom());
  // Qt learns the frame only once the window manager has framed the window.
  if (!measured.isNull() || window->testAttribute(Qt::WA_Mapped)) return measured;
  return AskWindowManagerFrame(window).value_or(measured);
}

QRect OuterBounds(const QWidget* window) { return window->geometry().marginsAdded(FrameMargins(window)); }

void SetOuterBounds(QWidget* window, const QRect& outer) {
  Place(window, [outer](const QMargins& frame) { return outer.marginsRemoved(frame); });
}

QRect CenteredOnPrimaryScreen(QSize outer) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QRect(QPoint(0, 0), outer);
  // The primary screen need not start at the virtual desktop's origin.
  const QRect area = screen->geometry();
  return QRect(area.topLeft() + CenteredPosition(area.size(), outer), outer);
}

void CenterOnScreen(QWidget* form) {
  if (!QGuiApplication::primaryScreen()) return;
  // The window keeps its outer size, as it has it now.
  SetOuterBounds(form, CenteredOnPrimaryScreen(OuterBounds(form).size()));
}

TRect GetPlacementBounds(const QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) throw EOSError(TrText("WindowUtils", "No screen to place the window on"));
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameMargins(window);
  return TRect{area.x() - frame.left(), area.y() - frame.top(), area.x() + area.width() + frame.right(),
               area.y() + area.height() + frame.bottom()};
}

TRect ClampPlacement(const TRect& bounds, int left, int top, int width, int height, const TRect& current) {
  left = std::max(bounds.Left, left);
  top = std::max(bounds.Top, top);
  width = std::min(width, bounds.Right - left);
  height = std::min(height, bounds.Bottom - top);
  // A window at or past the far edge, or stored without a size, would vanish.
  if (width <= 0 || height <= 0) return current;
  return TRect{left, top, left + width, top + height};
}
