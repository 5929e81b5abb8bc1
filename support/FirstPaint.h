#pragma once

class QWidget;

// Does ahead what a window's first paint would otherwise do for the first
// time, while the window manager frames the window: the glyphs of the texts
// its visible controls show (labels, buttons, fields, tabs) are rasterized
// into the glyph cache in their fonts, and a fill as large as the window
// starts the painter's fill threads. Nothing on screen changes.
void PrepareFirstPaint(const QWidget* window);
