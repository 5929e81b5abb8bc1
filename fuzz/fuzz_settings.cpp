// The settings readers: a settings file of any content gives the program's
// configuration, fonts and lists without a failure, and the integer and font
// style texts parse or are refused.
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/FuzzInput.h"
#include "settings/FontSettings.h"
#include "settings/ProgramConfig.h"
#include "settings/SettingsStore.h"
#include "support/QtString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(data, size);
  const std::string number = in.Next();
  std::int32_t value = 0;
  if (ParseSettingInteger(number, value)) FUZZ_CHECK(number.find_first_not_of(" \t") != std::string::npos);
  TFontStyles style = 0;
  if (ParseFontStyleText(number, style)) ParseFontStyleText(FontStyleText(style), style);

  static QTemporaryDir dir;
  static const std::string key = "\\Fuzz\\Settings";
  const std::string file = FromQ(dir.path()) + "/Fuzz/Settings.ini";
  AppIni().SetAppKey(std::string());
  AppIni().SetStoreFolder(FromQ(dir.path()));
  AppIni().SetAppKey(key);
  {
    AppIni().ReadString("Config", "Proxy", "");  // makes the folders
    std::ofstream(file, std::ios::binary | std::ios::trunc) << in.Next();
  }
  AppIni().SetAppKey(std::string());  // the next open reads the new file
  AppIni().SetAppKey(key);
  TPMConfig config;
  config.Load();
  FUZZ_CHECK(config.AccessType <= 2);
  FUZZ_CHECK(config.MaxAnswerMB > 0);
  TFont font;
  LoadLastFont("MsgFont", font);
  TStrings list;
  AppIni().ReadStrings("Senders", list);
  return 0;
}
