#include <gtest/gtest.h>

#include <cstdlib>

#include "settings/ProgramConfig.h"
#include "settings/SystemProxy.h"
#include "tests/kit/TempStore.h"

namespace {
// Sets the desktop's proxy for one test and puts the old one back.
class TProxyEnv {
public:
  TProxyEnv(const char* lower, const char* upper) {
    Keep("http_proxy", FLower, FHadLower);
    Keep("HTTP_PROXY", FUpper, FHadUpper);
    Set("http_proxy", lower);
    Set("HTTP_PROXY", upper);
  }
  ~TProxyEnv() {
    Set("http_proxy", FHadLower ? FLower.c_str() : nullptr);
    Set("HTTP_PROXY", FHadUpper ? FUpper.c_str() : nullptr);
  }
  static void Set(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }

private:
  static void Keep(const char* name, std::string& value, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    if (v) value = v;
  }
  std::string FLower, FUpper;
  bool FHadLower = false, FHadUpper = false;
};
}  // namespace

TEST(ProgramConfig, SystemProxyIsReadAfresh) {
  TProxyEnv env(nullptr, nullptr);
  EXPECT_EQ(GetSystemProxyServer(), "");
  TProxyEnv::Set("HTTP_PROXY", "upper:3128");
  EXPECT_EQ(GetSystemProxyServer(), "upper:3128");
  TProxyEnv::Set("http_proxy", "lower:8080");
  EXPECT_EQ(GetSystemProxyServer(), "lower:8080");
}

// libproxy is opened at run time; where it or one of its functions is missing
// the answer is a direct connection, not a crash.
TEST(ProgramConfig, SystemProxyWithoutLibproxyIsDirect) {
  TProxyEnv env("proxy.example:3128", nullptr);
  const struct {
    const char* Soname;
    const char* Proxy;
  } cases[] = {{"libproxy.so.1", "proxy.example:3128"}, {"libproxy-missing.so.1", ""}, {"libc.so.6", ""}};
  for (const auto& c : cases) EXPECT_EQ(SystemProxyFor("http://example.test/post.xp", c.Soname), c.Proxy) << c.Soname;
}

TEST(ProgramConfig, DefaultsWithNothingStored) {
  TTempStore temp;
  TProxyEnv env("proxy.example:3128", nullptr);
  TPMConfig config;
  config.Load();
  EXPECT_EQ(config.AccessType, 2);
  EXPECT_EQ(config.ProxyServer(), "proxy.example:3128");
  EXPECT_EQ(config.MsgFont.Name, "Courier New");
  EXPECT_EQ(config.TitleFont.Style, fsBold);
  EXPECT_EQ(config.EntryFont.Name, "Arial");
}

TEST(ProgramConfig, StoredAccessType) {
  const struct {
    const char* text;
    int mode;
  } cases[] = {{"0", 0}, {"2", 2}, {"5", 1}, {"-1", 1}, {"abc", 1}, {"", 1}};
  for (const auto& c : cases) {
    TTempStore temp;
    AppIni().WriteString("Config", "AccessType", c.text);
    TPMConfig config;
    config.AccessType = 1;
    config.Load();
    EXPECT_EQ(config.AccessType, c.mode) << c.text;
  }
}

TEST(ProgramConfig, StoredAnswerLimit) {
  const struct {
    const char* text;
    int limit;
  } cases[] = {{"", 16}, {"64", 64}, {"0", 16}, {"-3", 16}, {"99999", 16}, {"abc", 16}};
  for (const auto& c : cases) {
    TTempStore temp;
    if (*c.text) AppIni().WriteString("Config", "MaxAnswerMB", c.text);
    TPMConfig config;
    config.Load();
    EXPECT_EQ(config.MaxAnswerMB, c.limit) << c.text;
  }
}

TEST(ProgramConfig, ProxyStoredAgainstThePlatformDefault) {
  TTempStore temp;
  TProxyEnv env("first:3128", nullptr);
  TPMConfig config;
  // The platform's own proxy is stored as " " and follows the platform.
  config.Save();
  EXPECT_EQ(AppIni().ReadString("Config", "Proxy", "none"), " ");
  TProxyEnv::Set("http_proxy", "second:3128");
  TPMConfig later;
  later.Load();
  EXPECT_EQ(later.ProxyServer(), "second:3128");
  // An empty text is stored as such, and loads as the platform's default.
  config.SetProxyServer("");
  config.Save();
  EXPECT_EQ(AppIni().ReadString("Config", "Proxy", "none"), "");
  later.SetProxyServer("x");
  later.Load();
  EXPECT_EQ(later.ProxyServer(), "second:3128");
  // Anything else is kept exactly, spaces included.
  AppIni().WriteString("Config", "Proxy", "  own.proxy:80 ");
  later.Load();
  EXPECT_EQ(later.ProxyServer(), "  own.proxy:80 ");
}

TEST(ProgramConfig, SaveAndLoadRoundTrip) {
  TTempStore temp;
  TProxyEnv env(nullptr, nullptr);
  TPMConfig config;
  config.MsgFont.Name = "Mono";
  config.MsgFont.Size = 14;
  config.TitleFont.Style = fsItalic | fsUnderline;
  config.EntryFont.Color = 0x00FF00;
  config.EntryFont.CharSet = 204;
  config.AccessType = 1;
  config.SetProxyServer("proxy:8080");
  config.Save();
  EXPECT_EQ(AppIni().ReadString("Last", "TitleFont.Font.Style", ""), "*fsItalic,fsUnderline");
  EXPECT_EQ(AppIni().ReadString("Last", "EntryFont.Font.CharSet", ""), "204");
  EXPECT_EQ(AppIni().ReadString("Config", "AccessType", ""), "1");
  TPMConfig loaded;
  loaded.Load();
  EXPECT_EQ(loaded.MsgFont, config.MsgFont);
  EXPECT_EQ(loaded.TitleFont, config.TitleFont);
  EXPECT_EQ(loaded.EntryFont, config.EntryFont);
  EXPECT_EQ(loaded.AccessType, 1);
  EXPECT_EQ(loaded.ProxyServer(), "proxy:8080");
}
