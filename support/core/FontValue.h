#pragma once
#include <cstdint>
#include <string>

// Font styles as a bit set: bit i is the style of ordinal i.
using TFontStyles = std::uint32_t;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// Colours are stored as signed 32-bit values: 0x00BBGGRR, or a system
// colour index with the top bit set.
using TColor = std::int32_t;
constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
constexpr TColor clWindow = static_cast<TColor>(0x80000005u);
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
constexpr TColor clBlack = 0x000000;
constexpr TColor clBlue = 0xFF0000;
constexpr std::uint8_t DEFAULT_CHARSET = 1;

// A font value: what the settings store keeps and what widgets are given.
struct TFont {
  std::string Name = "Arial";
  int Size = 10;  // points
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  std::uint8_t CharSet = DEFAULT_CHARSET;

  void SetName(const std::string& name);  // an empty face is ignored; at most 31 characters kept
  bool operator==(const TFont&) const = default;
};
