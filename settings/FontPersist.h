#pragma once
#include <cstdint>
#include <string>

#include "Font.h"

class TAppIni;
class QWidget;

// Which attributes of a font to store or read.
using TFontParts = std::uint32_t;
constexpr TFontParts fpName = 1, fpStyle = 2, fpSize = 4, fpColor = 8, fpCharSet = 16;
constexpr TFontParts fpAll = fpName | fpStyle | fpSize | fpColor | fpCharSet;

// "*" followed by the set styles' names, comma-joined, in their fixed order.
std::string FontStyleText(TFontStyles style);
// The styles a stored text names; false (style untouched) for an empty text or
// when any name is not a style.
bool ParseFontStyleText(const std::string& text, TFontStyles& style);

// Each attribute under prefix + "." + its suffix ("CharSet", "Color", "Size",
// "Name", "Style").
void WriteFont(TAppIni& store, const std::string& section, const std::string& prefix, TFontParts parts,
               const TFont& font);
// Missing values keep the font's current attributes.
void ReadFont(TAppIni& store, const std::string& section, const std::string& prefix, TFontParts parts, TFont& font);

// The font under name + ".Font" in section "Last" of the program's store.
void SaveLastFont(const std::string& name, const TFont& font);
void LoadLastFont(const std::string& name, TFont& font);

// A rectangle with exclusive right and bottom edges, in screen pixels.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// The outer bounds a window restored from stored ones gets: pulled right and
// down onto `bounds`, cut at their right and bottom edges; `current` when
// nothing of the window would be left.
TRect ClampPlacement(const TRect& bounds, int left, int top, int width, int height, const TRect& current);

// The window's outer bounds under its object name in section "Last".
void SaveFormPlacement(const QWidget* window);
// Moves and sizes the window from the stored bounds, never past the work area;
// stored bounds that leave nothing of it on the area keep the current ones.
void RestoreFormPlacement(QWidget* window);
// The screen's work area grown by the window's frame, so a window filling it
// has its client area exactly on the work area. Raises EOSError without a screen.
TRect GetPlacementBounds(const QWidget* window);
