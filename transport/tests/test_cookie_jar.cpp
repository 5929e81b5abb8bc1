#include <gtest/gtest.h>

#include "transport/CookieJar.h"

namespace {

TCookie Cookie(const std::string& domain, bool subdomains, const std::string& path, bool secure = false,
               std::int64_t expires = 0) {
  TCookie c;
  c.Domain = domain;
  c.IncludeSubdomains = subdomains;
  c.Path = path;
  c.Secure = secure;
  c.Expires = expires;
  c.Name = "CVREG";
  c.Value = "v";
  return c;
}

TEST(CookieJar, ACookieThatWouldBreakItsLineIsNeitherReadNorWritten) {
  // A value with a line break would add a cookie of its own making to the file.
  TCookie injected = Cookie("localhost", false, "/");
  injected.Value = "x\n.evil.example\tTRUE\t/\tFALSE\t0\tCVREG\tforged";
  TCookie tab = Cookie("localhost", false, "/");
  tab.Name = "a\tb";
  const TCookie plain = Cookie("localhost", false, "/");
  const auto written = ParseCookieJar(FormatCookieJar({injected, tab, plain}));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].Value, "v");
  // Read back as it was written: a bare CR inside a field is not a line end.
  const auto read = ParseCookieJar("localhost\tFALSE\t/\tFALSE\t0\tn\tv\r\textra\r\n"
                                   "localhost\tFALSE\t/\tFALSE\t0\tok\tv\r\n");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Name, "ok");
}

TEST(CookieJar, WhichAddressesACookieIsSentTo) {
  const std::int64_t now = 1000;
  const struct {
    TCookie C;
    std::string Url;
    bool Matches;
  } cases[] = {
      {Cookie("host.test", false, "/"), "http://host.test", true},
      {Cookie("host.test", false, "/"), "http://HOST.test:8119/post.xp", true},
      {Cookie("host.test", false, "/"), "http://www.host.test/", false},
      {Cookie(".host.test", true, "/"), "http://www.host.test/", true},
      {Cookie(".host.test", true, "/"), "http://otherhost.test/", false},
      {Cookie("host.test", false, "/post.xp"), "http://host.test/post.xp", true},
      {Cookie("host.test", false, "/post.xp"), "http://host.test/post.xp?NG=a.b", true},
      {Cookie("host.test", false, "/post.xp"), "http://host.test/post.xp#top", true},
      {Cookie("host.test", false, "/"), "http://host.test?x=1", true},
      {Cookie("host.test", false, "/post.xp"), "http://host.test/post.xpx", false},
      {Cookie("host.test", false, "/a/"), "http://host.test/a/b", true},
      {Cookie("host.test", false, "/a"), "http://host.test/?/a", false},
      {Cookie("host.test", false, "/", true), "http://host.test/", false},
      {Cookie("host.test", false, "/", true), "https://host.test/", true},
      {Cookie("host.test", false, "/", false, now), "http://host.test/", false},
      {Cookie("host.test", false, "/", false, now + 1), "http://host.test/", true},
      {Cookie("::1", false, "/"), "http://[::1]:8119/", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CookieMatchesUrl(c.C, c.Url, now), c.Matches) << c.C.Domain << " " << c.C.Path << " " << c.Url;
}

}  // namespace
