#include "settings/ProgramConfig.h"

#include <cstdlib>
#include <mutex>

#include "settings/ServiceHost.h"
#include "settings/SettingsStore.h"
#include "settings/SystemProxy.h"
#include "settings/FontSettings.h"
#include "support/core/MiscUtils.h"
#include "support/core/StrUtils.h"

TPMConfig::TPMConfig() {
  MsgFont.Name = "Courier New";
  MsgFont.Size = 10;
  TitleFont.Name = "Arial";
  TitleFont.Size = 10;
  TitleFont.Style = fsBold;
  EntryFont.Name = "Arial";
  EntryFont.Size = 10;
}

namespace {
// The posting worker reads the proxy too.
std::mutex gProxyLock;
}  // namespace

std::string TPMConfig::ProxyServer() const {
  const std::lock_guard lock(gProxyLock);
  if (FProxyFromSystem) {
    FProxy = GetSystemProxyServer();
    FProxyFromSystem = false;
  }
  return FProxy;
}

void TPMConfig::SetProxyServer(std::string text) {
  const std::lock_guard lock(gProxyLock);
  FProxy = std::move(text);
  FProxyFromSystem = false;
}

bool TPMConfig::ProxyFollowsSystem() const {
  const std::lock_guard lock(gProxyLock);
  return FProxyFromSystem;
}

void TPMConfig::FollowSystemProxy() {
  const std::lock_guard lock(gProxyLock);
  FProxy.clear();
  FProxyFromSystem = true;
}

void TPMConfig::Assign(const TPMConfig& source) {
  MsgFont = source.MsgFont;
  TitleFont = source.TitleFont;
  EntryFont = source.EntryFont;
  MsgFontFromDesktop = source.MsgFontFromDesktop;
  TitleFontFromDesktop = source.TitleFontFromDesktop;
  EntryFontFromDesktop = source.EntryFontFromDesktop;
  AccessType = source.AccessType;
  if (source.ProxyFollowsSystem()) FollowSystemProxy();
  else SetProxyServer(source.ProxyServer());
  MaxAnswerMB = source.MaxAnswerMB;
  MaxMessageFileMB = source.MaxMessageFileMB;
  ServiceHost = source.ServiceHost;
  CAFile = source.CAFile;
}

std::string TPMConfig::ExtraCAFile() const {
  const char* env = std::getenv("PELLOMAR_CA_FILE");
  const std::string file = env ? Trim(env) : std::string();
  return file.empty() ? Trim(CAFile) : file;
}

void TPMConfig::Save() const {
  const TAppIni::TBatch batch(AppIni());
  if (!MsgFontFromDesktop) SaveLastFont("MsgFont", MsgFont);
  if (!TitleFontFromDesktop) SaveLastFont("TitleFont", TitleFont);
  if (!EntryFontFromDesktop) SaveLastFont("EntryFont", EntryFont);
  AppIni().WriteInteger("Config", "AccessType", AccessType);
  // The system's proxy is stored as " ", so a later change of it is followed.
  const bool follows = ProxyFollowsSystem();
  const std::string proxy = follows ? std::string() : ProxyServer();
  AppIni().WriteString("Config", "Proxy", follows || proxy == GetSystemProxyServer() ? std::string(" ") : proxy);
  AppIni().WriteString("Config", "ServiceHost", ServiceHost);
}

void TPMConfig::Load() {
  const std::string s = AppIni().ReadString("Config", "Proxy", std::string());
  if (IsNonBlank(s)) SetProxyServer(s);
  else FollowSystemProxy();
  LoadFonts();
  const std::int32_t m = AppIni().ReadInteger("Config", "AccessType", AccessType);
  if (m >= 0 && m <= 2) AccessType = static_cast<std::uint8_t>(m);
  const std::int32_t limit = AppIni().ReadInteger("Config", "MaxAnswerMB", MaxAnswerMB);
  if (limit > 0 && limit <= 4096) MaxAnswerMB = limit;
  const std::int32_t fileLimit = AppIni().ReadInteger("Config", "MaxMessageFileMB", MaxMessageFileMB);
  if (fileLimit > 0 && fileLimit <= 4096) MaxMessageFileMB = fileLimit;
  ServiceHost = Trim(AppIni().ReadString("Config", "ServiceHost", ServiceHost));
  CAFile = Trim(AppIni().ReadString("Config", "CAFile", CAFile));
}

void TPMConfig::LoadFonts() {
  MsgFontFromDesktop = !HasLastFont("MsgFont");
  TitleFontFromDesktop = !HasLastFont("TitleFont");
  EntryFontFromDesktop = !HasLastFont("EntryFont");
  LoadLastFont("MsgFont", MsgFont);
  LoadLastFont("TitleFont", TitleFont);
  LoadLastFont("EntryFont", EntryFont);
}

std::string GetSystemProxyServer() { return SystemProxyFor(ServiceUrl("/post.xp")); }

TPMConfig& ProgramConfig() {
  static TPMConfig config;
  return config;
}
