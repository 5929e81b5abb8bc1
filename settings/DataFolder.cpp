#include "DataFolder.h"

#include "XdgFolders.h"

std::string ProgramDataFolder() {
  const std::string folder = XdgDataHome() + "/Pellomar";
  MakeFolders(folder);
  return folder;
}
