#include "FontPersist.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "AppIni.h"
#include "Exceptions.h"
#include "ListUtils.h"
#include "MiscUtils.h"
#include "QtText.h"
#include "TypeUtils.h"
#include "WinUtils.h"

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
  if (parts & fpSize) font.Size = MaxOf(1, store.ReadInteger(section, p + "Size", font.Size));
  if (parts & fpName) font.SetName(store.ReadString(section, p + "Name", font.Name));
  if (parts & fpStyle) ParseFontStyleText(store.ReadString(section, p + "Style", std::string()), font.Style);
}

void SaveLastFont(const std::string& name, const TFont& font) { WriteFont(AppIni(), "Last", name + ".Font", fpAll, font); }

void LoadLastFont(const std::string& name, TFont& font) { ReadFont(AppIni(), "Last", name + ".Font", fpAll, font); }

namespace {

std::string PlacementName(const QWidget* window) { return FromQ(window->objectName()); }

}  // namespace

void SaveFormPlacement(const QWidget* window) {
  const std::string name = PlacementName(window);
  const QRect r = OuterBounds(window);
  const TAppIni::TBatch batch(AppIni());
  AppIni().WriteInteger("Last", name + ".Left", r.x());
  AppIni().WriteInteger("Last", name + ".Top", r.y());
  AppIni().WriteInteger("Last", name + ".Width", r.width());
  AppIni().WriteInteger("Last", name + ".Height", r.height());
}

TRect GetPlacementBounds(const QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) throw EOSError("No screen to place the window on");
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameMargins(window);
  return TRect{area.x() - frame.left(), area.y() - frame.top(), area.x() + area.width() + frame.right(),
               area.y() + area.height() + frame.bottom()};
}

TRect ClampPlacement(const TRect& bounds, int left, int top, int width, int height, const TRect& current) {
  left = MaxOf(bounds.Left, left);
  top = MaxOf(bounds.Top, top);
  width = MinOf(width, bounds.Right - left);
  height = MinOf(height, bounds.Bottom - top);
  // A window at or past the far edge, or stored without a size, would vanish.
  if (width <= 0 || height <= 0) return current;
  return TRect{left, top, left + width, top + height};
}

void RestoreFormPlacement(QWidget* window) {
  const TRect b = GetPlacementBounds(window);
  const std::string name = PlacementName(window);
  const QRect outer = OuterBounds(window);
  const TRect current{outer.x(), outer.y(), outer.x() + outer.width(), outer.y() + outer.height()};
  const TRect r = ClampPlacement(b, AppIni().ReadInteger("Last", name + ".Left", outer.x()),
                                 AppIni().ReadInteger("Last", name + ".Top", outer.y()),
                                 AppIni().ReadInteger("Last", name + ".Width", outer.width()),
                                 AppIni().ReadInteger("Last", name + ".Height", outer.height()), current);
  if (r == current) return;
  SetOuterBounds(window, QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
}
