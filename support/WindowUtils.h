#pragma once
#include <QCursor>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <string>

class QWidget;

// Cursor numbers: 0 the default arrow, negative numbers the stock cursors,
// 256 and up the cursors entered with RegisterCursor.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;
constexpr TCursor FirstRegisteredCursor = 256;

// The cursor for a number; the default arrow for a number nobody entered.
QCursor CursorOf(TCursor number);

// The application-wide cursor (over every window); crDefault lets each widget show its own.
TCursor ScreenCursor();
void SetScreenCursor(TCursor number);

// The hourglass over the whole application; pairs nest, the outermost end
// puts back the cursor that was in force when the outermost begin ran.
void BeginBusy();
void EndBusy();
class TBusyScope {
public:
  TBusyScope() { BeginBusy(); }
  ~TBusyScope() { EndBusy(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
};

// Enters a cursor under a name (letter case ignored) and answers its number;
// a name entered before keeps its first cursor and number.
TCursor RegisterCursor(const std::string& name, const QCursor& cursor);

// Gives a widget a cursor by number.
void SetWidgetCursor(QWidget* widget, TCursor number);

// The frame around a top-level window on each side (the top one holds the
// caption). Before the window is first on screen, the frame its window manager
// will add, when it tells; else what Qt knows, possibly none.
QMargins FrameMargins(const QWidget* window);
// The window's outer bounds, frame included.
QRect OuterBounds(const QWidget* window);
// Places the window so that its frame covers `outer`. When the frame was not
// known yet, the window is placed again once it is on screen and the frame is.
void SetOuterBounds(QWidget* window, const QRect& outer);

// Where a window of `form` outer size sits in the middle of `screen`.
QPoint CenteredPosition(QSize screen, QSize form);
// The outer bounds of that size in the middle of the primary screen.
QRect CenteredOnPrimaryScreen(QSize outer);
// Moves a window's frame to the middle of the primary screen; it keeps its outer size.
void CenterOnScreen(QWidget* form);

// A rectangle with exclusive right and bottom edges, in screen pixels.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// The outer bounds a window restored from stored ones gets: pulled right and
// down onto `bounds`, cut at their right and bottom edges; `current` when
// nothing of the window would be left.
TRect ClampPlacement(const TRect& bounds, int left, int top, int width, int height, const TRect& current);

// The screen's work area grown by the window's frame, so a window filling it
// has its client area exactly on the work area. Raises EOSError without a screen.
TRect GetPlacementBounds(const QWidget* window);
