#include "settings/DataFolder.h"

#include "support/core/XdgFolders.h"

namespace {

constexpr const char* kProgramFolderName = "/Pellomar";

std::string MadeFolder(std::string folder) {
  MakeFolders(folder);
  return folder;
}

}  // namespace

std::string ProgramDataFolder() { return MadeFolder(XdgDataHome() + kProgramFolderName); }

std::string ProgramStateFolder() { return MadeFolder(XdgStateHome() + kProgramFolderName); }
