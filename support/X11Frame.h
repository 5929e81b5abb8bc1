#pragma once
#include <QMargins>

#include <optional>

class QWidget;

// The frame the X11 window manager will put around a window that is not yet on
// screen, asked of it with the extended hints' frame-extents request. Empty when
// not on X11, when the manager does not answer, or the window has no native handle.
std::optional<QMargins> AskWindowManagerFrame(const QWidget* window);

// The frame if the manager has answered by now; never asks or waits.
std::optional<QMargins> WindowManagerFrameIfAnswered(const QWidget* window);

// Sends that request without waiting for the answer, so that the manager works
// on it while the window gets ready; AskWindowManagerFrame then collects it.
void RequestWindowManagerFrame(const QWidget* window);
