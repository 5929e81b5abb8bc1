#include "PMConfig.h"

#include <cstdlib>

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
}

// Persistence comes with the settings store.
void TPMConfig::Save() const {}
void TPMConfig::Load() {}

std::string GetSystemProxyServer() {
  const char* p = std::getenv("http_proxy");
  if (!p || !*p) p = std::getenv("HTTP_PROXY");
  return p ? std::string(p) : std::string();
}

TPMConfig& ProgramConfig() {
  static TPMConfig config;
  return config;
}
