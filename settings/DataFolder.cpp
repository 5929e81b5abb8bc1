#include "settings/DataFolder.h"

#include "support/core/XdgFolders.h"

std::string ProgramDataFolder() {
  const std::string folder = XdgDataHome() + "/Pellomar";
  MakeFolders(folder);
  return folder;
}
