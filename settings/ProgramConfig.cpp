#include "settings/ProgramConfig.h"

#include "settings/ServiceHost.h"
#include "settings/SettingsStore.h"
#include "settings/SystemProxy.h"
#include "settings/FontSettings.h"
#include "support/core/MiscUtils.h"

TPMConfig::TPMConfig() {
  MsgFont.Name = "Courier New";
  MsgFont.Size = 10;
  TitleFont.Name = "Arial";
  TitleFont.Size = 10;
  TitleFont.Style = fsBold;
  EntryFont.Name = "Arial";
  EntryFont.Size = 10;
  Proxy = GetSystemProxyServer();
}

void TPMConfig::Assign(const TPMConfig& source) {
  MsgFont = source.MsgFont;
  TitleFont = source.TitleFont;
  EntryFont = source.EntryFont;
  AccessType = source.AccessType;
  Proxy = source.Proxy;
  MaxAnswerMB = source.MaxAnswerMB;
}

void TPMConfig::Save() const {
  const TAppIni::TBatch batch(AppIni());
  SaveLastFont("MsgFont", MsgFont);
  SaveLastFont("TitleFont", TitleFont);
  SaveLastFont("EntryFont", EntryFont);
  AppIni().WriteInteger("Config", "AccessType", AccessType);
  // The system's proxy is stored as " ", so a later change of it is followed.
  AppIni().WriteString("Config", "Proxy", Proxy == GetSystemProxyServer() ? std::string(" ") : Proxy);
}

void TPMConfig::Load() {
  const std::string s = AppIni().ReadString("Config", "Proxy", std::string());
  Proxy = IsNonBlank(s) ? s : GetSystemProxyServer();
  LoadLastFont("MsgFont", MsgFont);
  LoadLastFont("TitleFont", TitleFont);
  LoadLastFont("EntryFont", EntryFont);
  const std::int32_t m = AppIni().ReadInteger("Config", "AccessType", AccessType);
  if (m >= 0 && m <= 2) AccessType = static_cast<std::uint8_t>(m);
  const std::int32_t limit = AppIni().ReadInteger("Config", "MaxAnswerMB", MaxAnswerMB);
  if (limit > 0 && limit <= 4096) MaxAnswerMB = limit;
}

std::string GetSystemProxyServer() { return SystemProxyFor(ServiceUrl("/post.xp")); }

TPMConfig& ProgramConfig() {
  static TPMConfig config;
  return config;
}
