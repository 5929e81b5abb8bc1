#pragma once
#include <cstdint>
#include <string>

#include "support/core/FontValue.h"

// The choices the Setup dialog edits: three fonts and the proxy.
class TPMConfig {
public:
  TPMConfig();
  TFont MsgFont;    // Courier New 10
  TFont TitleFont;  // Arial 10 bold
  TFont EntryFont;  // Arial 10
  std::uint8_t AccessType = 2;  // 0 direct, 1 through Proxy, 2 the desktop's proxy settings
  std::string Proxy;
  // The largest answer of the posting service that is read, in MiB; only the
  // settings file sets it ([Config] MaxAnswerMB).
  std::int32_t MaxAnswerMB = kDefaultMaxAnswerMB;
  static constexpr std::int32_t kDefaultMaxAnswerMB = 16;

  void Assign(const TPMConfig& source);
  void Save() const;
  void Load();
};

// The system's default proxy text: the desktop's proxy for the posting
// service, the same answer a post in mode 2 goes through; read afresh at every
// call, empty when the desktop connects directly.
std::string GetSystemProxyServer();

// Mode 1 without a proxy server: Setup refuses it, and a post fails with it.
inline constexpr const char* kEmptyProxyText =
    "\"Use proxy\" needs a proxy server: enter its name and port, or choose another proxy mode";

// The one live configuration.
TPMConfig& ProgramConfig();
