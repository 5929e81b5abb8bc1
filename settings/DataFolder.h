#pragma once
#include <string>

// The program's own data folder ($XDG_DATA_HOME/Pellomar, else
// ~/.local/share/Pellomar), created with mode 0700 when missing.
std::string ProgramDataFolder();

// Creates the folder and its missing parents with mode 0700.
void MakeFolders(const std::string& path);
