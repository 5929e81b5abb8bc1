#pragma once
#include <cstdint>
#include <string>

#include "support/core/FontValue.h"

class TAppIni;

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
// Whether the store holds that font at all.
bool HasLastFont(const std::string& name);
