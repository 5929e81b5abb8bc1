#pragma once
#include <string>

#include "support/core/XdgFolders.h"

// The program's own data folder ($XDG_DATA_HOME/Pellomar, else
// ~/.local/share/Pellomar), created with mode 0700 when missing.
std::string ProgramDataFolder();
