#include "settings/WindowPlacement.h"

#include <QWidget>

#include "settings/SettingsStore.h"
#include "support/QtText.h"
#include "support/WindowUtils.h"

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
