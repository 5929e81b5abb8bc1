#pragma once
#include <string>

// The desktop's base folder for user data: $XDG_DATA_HOME when it is an
// absolute path, else ~/.local/share.
std::string XdgDataHome();
// The base folder for state that outlives a run but is no document:
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
std::string XdgStateHome();

// A folder programs are installed into (/usr/..., /opt/..., a bin folder),
// where a user keeps no files of their own.
bool IsSystemFolder(const std::string& path);
// A folder the user keeps own files in and may write: a build tree, a
// portable copy; never a system folder.
bool IsUsersWritableFolder(const std::string& path);

// Creates the folder and its missing parents with mode 0700.
void MakeFolders(const std::string& path);
