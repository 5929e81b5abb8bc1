#pragma once
#include <string>

#include "support/core/XdgFolders.h"

// The program's own data folder ($XDG_DATA_HOME/Pellomar, else
// ~/.local/share/Pellomar), created with mode 0700 when missing.
std::string ProgramDataFolder();

// The program's state folder for what outlives a run but is no document, such
// as recovery copies ($XDG_STATE_HOME/Pellomar, else ~/.local/state/Pellomar),
// created with mode 0700 when missing.
std::string ProgramStateFolder();
