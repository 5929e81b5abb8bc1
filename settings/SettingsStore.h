#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "support/core/Exceptions.h"
#include "support/core/StringList.h"

class QSettings;

class EAppIniError : public Exception {
public:
  using Exception::Exception;
};

// The program's persistent settings: sections of named string values. No
// operation ever fails towards the caller: reads give the default, writes
// answer false.
//
// Storage: on Windows the registry under HKEY_CURRENT_USER\Software + key path;
// elsewhere an INI file in the XDG config folder, the key path's parts naming
// folders and the last one the file: "\Tavimere Software\Pellomar\1.0" is
// $XDG_CONFIG_HOME/Tavimere Software/Pellomar/1.0.ini.
class TAppIni {
public:
  TAppIni();
  ~TAppIni();
  TAppIni(const TAppIni&) = delete;
  TAppIni& operator=(const TAppIni&) = delete;

  void SetAppKey(const std::string& path);

  // Root folder for the INI files; empty means the XDG config folder. Lets
  // tests keep away from the user's own settings.
  void SetStoreFolder(const std::string& folder);
  // The file the key path maps to (empty without a key path).
  std::string FileName() const;

  std::string ReadString(const std::string& section, const std::string& name, const std::string& def);
  bool WriteString(const std::string& section, const std::string& name, const std::string& text);
  std::int32_t ReadInteger(const std::string& section, const std::string& name, std::int32_t def);
  bool WriteInteger(const std::string& section, const std::string& name, std::int32_t value);
  void ReadStrings(const std::string& section, TStrings& list);
  bool WriteStrings(const std::string& section, const TStrings& list);

  // Writes made while one lives reach the file once, when the last ends:
  // a whole configuration or list is one rewrite of the file, not one per value.
  class TBatch {
  public:
    explicit TBatch(TAppIni& store) : FStore(store) { ++FStore.FBatchDepth; }
    ~TBatch();
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

  private:
    TAppIni& FStore;
  };

  // A "Count" is believed only this far beyond the values its section holds,
  // so a damaged count cannot make a list of billions of empty items.
  static constexpr std::int64_t kMaxMissingItems = 256;

private:
  void EnsureOpen();
  void Open();
  void Close();
  bool Store(const std::string& section, const std::string& name, const std::string& text);
  void KeepPrivate();


  std::unique_ptr<QSettings> FIni;
  std::string FAppKey;
  std::string FFolder;
  int FBatchDepth = 0;  // open TBatch scopes
  bool FPrivate = false;  // the open file is the user's alone
};

// Text to integer as the settings store reads it: "0x"/"0X" hexadecimal (text
// longer than two characters), else leading blanks, a sign, and decimal digits
// or "$" and hexadecimal digits. False when the text does not convert as a whole.
bool ParseSettingInteger(const std::string& text, std::int32_t& value);

// The single settings store.
TAppIni& AppIni();
