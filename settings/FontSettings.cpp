#include "settings/FontSettings.h"

#include <algorithm>

#include "settings/SettingsStore.h"
#include "support/core/Exceptions.h"
#include "support/core/ListUtils.h"
#include "support/core/TypeUtils.h"

std::string FontStyleText(TFontStyles style) {
  TStrings names;
  SetToNames(style, FontStyleTypeInfo(), names);
  std::string text;
  JoinCommaList(names, text);
  return "*" + text;
}

bool ParseFontStyleText(const std::string& text, TFontStyles& style) {
  if (text.empty()) return false;
  try {
    // The first character is a marker, whatever it is.
    style = NamesToSet(ParseCommaList(std::string_view(text).substr(1)), FontStyleTypeInfo());
    return true;
  } catch (const ETypeUtilsError&) {
    return false;
  }
}

void WriteFont(TAppIni& store, const std::string& section, const std::string& prefix, TFontParts parts,
               const TFont& font) {
  const std::string p = prefix + ".";
  if (parts & fpCharSet) store.WriteInteger(section, p + "CharSet", font.CharSet);
  if (parts & fpColor) store.WriteInteger(section, p + "Color", font.Color);
  if (parts & fpSize) store.WriteInteger(section, p + "Size", font.Size);
  if (parts & fpName) store.WriteString(section, p + "Name", font.Name);
  if (parts & fpStyle) store.WriteString(section, p + "Style", FontStyleText(font.Style));
}

void ReadFont(TAppIni& store, const std::string& section, const std::string& prefix, TFontParts parts, TFont& font) {
  const std::string p = prefix + ".";
  if (parts & fpCharSet)
    font.CharSet = static_cast<std::uint8_t>(store.ReadInteger(section, p + "CharSet", font.CharSet) & 0xFF);
  if (parts & fpColor) font.Color = store.ReadInteger(section, p + "Color", font.Color);
  if (parts & fpSize) font.Size = std::max(1, store.ReadInteger(section, p + "Size", font.Size));
  if (parts & fpName) font.SetName(store.ReadString(section, p + "Name", font.Name));
  if (parts & fpStyle) ParseFontStyleText(store.ReadString(section, p + "Style", std::string()), font.Style);
}

void SaveLastFont(const std::string& name, const TFont& font) { WriteFont(AppIni(), "Last", name + ".Font", fpAll, font); }

bool HasLastFont(const std::string& name) {
  // No face can be a lone NUL: the value is there when the default does not come back.
  const std::string none(1, '\0');
  return AppIni().ReadString("Last", name + ".Font.Name", none) != none;
}

void LoadLastFont(const std::string& name, TFont& font) { ReadFont(AppIni(), "Last", name + ".Font", fpAll, font); }
