#include <gtest/gtest.h>

#include <cstdlib>

#include "BuildConfig.h"
#include "settings/ProgramConfig.h"
#include "settings/ServiceHost.h"

namespace {

// What each address text means: HTTPS unless it says http:// or names this
// machine; the old "host[:port]" texts keep working.
TEST(ServiceHost, AddressTexts) {
  const struct {
    const char* Text;
    bool Valid;
    const char* Scheme;
    const char* Host;
    int Port;
    const char* Url;  // ServiceUrl("/post.xp")
  } cases[] = {
      {"news.example.org", true, "https", "news.example.org", 443, "https://news.example.org/post.xp"},
      {"news.example.org:8443", true, "https", "news.example.org", 8443, "https://news.example.org:8443/post.xp"},
      {"https://news.example.org/", true, "https", "news.example.org", 443, "https://news.example.org/post.xp"},
      {"HTTP://news.example.org:8080", true, "http", "news.example.org", 8080, "http://news.example.org:8080/post.xp"},
      {"localhost:8119", true, "http", "localhost", 8119, "http://localhost:8119/post.xp"},
      {"127.0.0.1:8119", true, "http", "127.0.0.1", 8119, "http://127.0.0.1:8119/post.xp"},
      {"127.3.4.5", true, "http", "127.3.4.5", 80, "http://127.3.4.5/post.xp"},
      {"[::1]:8119", true, "http", "::1", 8119, "http://[::1]:8119/post.xp"},
      {"https://localhost:8443", true, "https", "localhost", 8443, "https://localhost:8443/post.xp"},
      {"[2001:db8::1]:8119", true, "https", "2001:db8::1", 8119, "https://[2001:db8::1]:8119/post.xp"},
      {"128.0.0.1", true, "https", "128.0.0.1", 443, "https://128.0.0.1/post.xp"},
      {"ftp://news.example.org", false, "", "", 0, ""},
      {"news.example.org/path", false, "", "", 0, ""},
      {"news.example.org:99999", false, "", "", 0, ""},
      {"news.example.org:", false, "", "", 0, ""},
      {"user@news.example.org", false, "", "", 0, ""},
      {"https://", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TServiceAddress a = ParseServiceAddress(c.Text);
    EXPECT_EQ(a.Valid, c.Valid);
    ::setenv("PELLOMAR_SERVICE_HOST", c.Text, 1);
    EXPECT_EQ(ServiceUrl("/post.xp"), c.Url);
    ::unsetenv("PELLOMAR_SERVICE_HOST");
    if (!c.Valid) continue;
    EXPECT_EQ(a.Scheme, c.Scheme);
    EXPECT_EQ(a.Host, c.Host);
    EXPECT_EQ(a.Port, c.Port);
  }
}

// The variable wins over the configuration, which wins over the built-in one.
TEST(ServiceHost, WhereTheAddressComesFrom) {
  ::unsetenv("PELLOMAR_SERVICE_HOST");
  ProgramConfig().ServiceHost.clear();
  EXPECT_EQ(ServiceHostSetting(), PELLOMAR_SERVICE_DEFAULT);
  ProgramConfig().ServiceHost = "news.example.org";
  EXPECT_EQ(ServiceUrl(), "https://news.example.org");
  ::setenv("PELLOMAR_SERVICE_HOST", "127.0.0.1:9", 1);
  EXPECT_EQ(ServiceUrl(), "http://127.0.0.1:9");
  ::unsetenv("PELLOMAR_SERVICE_HOST");
  ProgramConfig().ServiceHost.clear();
}

}  // namespace
