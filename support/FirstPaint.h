#pragma once

class QWidget;

// Does ahead, while the window manager frames a window, what its first paint
// would otherwise do for the first time: the glyphs of the texts its visible
// controls show (labels, buttons, fields, tabs) are drawn into a scratch image
// in their fonts, and so rasterized into the glyph cache that the paint then
// reads. Nothing on screen changes.
void PrepareFirstPaint(const QWidget* window);
