#pragma once
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

#include "settings/SettingsStore.h"
#include "support/QtText.h"

// Points the program's settings store at a fresh temporary folder for one test,
// so no test reads or writes the user's own settings.
class TTempStore {
public:
  static constexpr const char* kKey = "\\Tavimere Software\\Pellomar\\1.0";

  TTempStore() {
    AppIni().SetAppKey(std::string());
    AppIni().SetStoreFolder(Folder());
    AppIni().SetAppKey(kKey);
  }
  ~TTempStore() {
    AppIni().SetAppKey(std::string());
    AppIni().SetStoreFolder(std::string());
  }
  std::string Folder() const { return FromQ(FDir.path()); }
  std::string File() const { return Folder() + "/Tavimere Software/Pellomar/1.0.ini"; }
  // The INI file as it stands on disk, after the store flushed it.
  std::string FileText() const {
    std::ifstream in(File(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

private:
  QTemporaryDir FDir;
};
