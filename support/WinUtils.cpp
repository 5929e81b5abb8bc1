#include "WinUtils.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <utility>
#include <vector>

#include "StrUtils.h"

namespace {

int BusyCount = 0;
TCursor SavedCursor = crDefault;
TCursor CurrentScreenCursor = crDefault;

std::vector<std::pair<std::string, QCursor>>& CursorTable() {
  static std::vector<std::pair<std::string, QCursor>> table;
  return table;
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

void CenterOnScreen(QWidget* form) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  form->move(CenteredPosition(screen->geometry().size(), form->frameGeometry().size()));
}
