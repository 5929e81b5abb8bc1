#pragma once
#include <string>

// The desktop's base folder for user data: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share.
std::string XdgDataHome();

// Creates the folder and its missing parents with mode 0700.
void MakeFolders(const std::string& path);
