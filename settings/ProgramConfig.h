#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "support/core/FontValue.h"
#include "support/core/Texts.h"

// The choices the Setup dialog edits: three fonts and the proxy.
class TPMConfig {
public:
  TPMConfig();
  TFont MsgFont;    // Courier New 10
  TFont TitleFont;  // Arial 10 bold
  TFont EntryFont;  // Arial 10
  // A font the settings did not hold when loaded follows the desktop's
  // (UseDesktopFonts) and is not stored, until the user chooses one in Setup.
  bool MsgFontFromDesktop = false, TitleFontFromDesktop = false, EntryFontFromDesktop = false;
  std::uint8_t AccessType = 2;  // 0 direct, 1 through ProxyServer(), 2 the desktop's proxy settings
  // The largest answer of the posting service that is read, in MiB; only the
  // settings file sets it ([Config] MaxAnswerMB).
  std::int32_t MaxAnswerMB = kDefaultMaxAnswerMB;
  static constexpr std::int32_t kDefaultMaxAnswerMB = 16;
  // The largest message file that is loaded, in MiB ([Config] MaxMessageFileMB).
  std::int32_t MaxMessageFileMB = kDefaultMaxMessageFileMB;
  static constexpr std::int32_t kDefaultMaxMessageFileMB = 16;
  // The posting service's address as Setup edits it ([Config] ServiceHost);
  // empty is the built-in one. PELLOMAR_SERVICE_HOST overrides it.
  std::string ServiceHost;
  // A file of CA certificates trusted for the service besides the system's
  // ([Config] CAFile); PELLOMAR_CA_FILE overrides it. Empty: none.
  std::string CAFile;
  // The file in force: the variable's, else the setting's.
  std::string ExtraCAFile() const;

  // The proxy server of mode 1. Until it is set, or read from the settings,
  // it is the system's default, which is asked for only when first wanted:
  // the desktop's proxy costs a library load and a lookup that most starts
  // never need.
  std::string ProxyServer() const;
  void SetProxyServer(std::string text);
  // Not set yet, so the system's default: not yet asked for, maybe.
  bool ProxyFollowsSystem() const;

  void Assign(const TPMConfig& source);
  void Save() const;
  void Load();
  // Only the three fonts, as Load reads them.
  void LoadFonts();

private:
  void FollowSystemProxy();

  mutable std::string FProxy;
  // FProxy is still to be taken from the system.
  mutable bool FProxyFromSystem = true;
};

// The system's default proxy text: the desktop's proxy for the posting
// service, the same answer a post in mode 2 goes through; read afresh at every
// call, empty when the desktop connects directly.
std::string GetSystemProxyServer();

// Mode 1 without a proxy server: Setup refuses it, and a post fails with it.
inline constexpr const char* kEmptyProxyText = TEXT_NOOP(
    "ProgramConfig",
    "\"Use proxy\" needs a proxy server: enter its name and port, or choose another proxy mode");

// The one live configuration.
TPMConfig& ProgramConfig();
