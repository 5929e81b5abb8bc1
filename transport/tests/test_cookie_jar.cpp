#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <thread>

#include "tests/kit/TempDir.h"
#include "support/core/Exceptions.h"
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

TCookie Named(const std::string& name, const std::string& value, std::int64_t expires) {
  TCookie c;
  c.Domain = "127.0.0.1";
  c.Name = name;
  c.Value = value;
  c.Expires = expires;
  return c;
}

std::string Values(const std::string& jar) {
  std::vector<std::string> v;
  for (const auto& c : ReadCookieJar(jar)) v.push_back(c.Name + "=" + c.Value);
  std::sort(v.begin(), v.end());
  std::string s;
  for (const auto& x : v) s += x + " ";
  return s;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CookieJarFile : public ::testing::Test {
protected:
  TTempDir Dir;
  std::string Jar = Dir.Path() + "/cookies.txt";
  std::int64_t Later = std::time(nullptr) + 3600;
};

// The web view and the network layer write at once: no change may be lost.
TEST_F(CookieJarFile, ConcurrentWritersLoseNothing) {
  constexpr int kEach = 40;
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        const TCookie c = Named("W" + std::to_string(w) + "_" + std::to_string(i), "v", Later);
        if (w == 0) {
          EXPECT_TRUE(MirrorAddedCookie(c, Jar));
        } else if (w == 1) {
          EXPECT_TRUE(StoreCookie(c, Jar));
        } else {
          TTransferCookies transfer(Jar);
          std::vector<std::string> lines = transfer.LinesForTransfer();
          lines.push_back(FormatCookieLine(c));
          EXPECT_TRUE(transfer.MergeBack(lines));
        }
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(ReadCookieJar(Jar).size(), 3u * kEach);
  struct stat st {};
  ASSERT_EQ(::stat(Jar.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A request applies only what its server changed; what the view stored or
// replaced meanwhile stays.
TEST_F(CookieJarFile, MergingARequestBackKeepsWhatChangedMeanwhile) {
  ASSERT_TRUE(StoreCookie(Named("DELETED", "1", Later), Jar));
  ASSERT_TRUE(StoreCookie(Named("REPLACED", "old", Later), Jar));
  ASSERT_TRUE(StoreCookie(Named("KEPT", "1", Later), Jar));
  TTransferCookies transfer(Jar);
  const std::vector<std::string> handed = transfer.LinesForTransfer();
  ASSERT_EQ(handed.size(), 3u);

  // Meanwhile the view gives REPLACED a new value and adds VIEW.
  ASSERT_TRUE(MirrorAddedCookie(Named("REPLACED", "view", Later), Jar));
  ASSERT_TRUE(MirrorAddedCookie(Named("VIEW", "1", Later), Jar));

  // The server deleted DELETED and REPLACED, and set SERVER.
  std::vector<std::string> after;
  for (const auto& line : handed)
    if (line.find("KEPT") != std::string::npos) after.push_back(line);
  after.push_back(FormatCookieLine(Named("SERVER", "1", Later)));
  ASSERT_TRUE(transfer.MergeBack(after));
  EXPECT_EQ(Values(Jar), "KEPT=1 REPLACED=view SERVER=1 VIEW=1 ");
}

// A cookie without an expiry lasts the run: it is in the jar, not in the file,
// and one left in the file by an earlier run has ended.
TEST_F(CookieJarFile, SessionCookiesLiveInTheRunOnly) {
  {
    std::ofstream(Jar) << "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tEARLIER\trun\n";
  }
  EXPECT_EQ(Values(Jar), "");
  ASSERT_TRUE(StoreCookie(Named("SESSION", "1", 0), Jar));
  ASSERT_TRUE(StoreCookie(Named("LASTING", "1", Later), Jar));
  EXPECT_EQ(Values(Jar), "LASTING=1 SESSION=1 ");
  EXPECT_TRUE(JarHasCookie("http://127.0.0.1/", "SESSION", Jar));
  EXPECT_EQ(FileText(Jar).find("SESSION"), std::string::npos) << FileText(Jar);
  // The same cookie given an expiry moves to the file, and back again.
  ASSERT_TRUE(StoreCookie(Named("SESSION", "2", Later), Jar));
  EXPECT_NE(FileText(Jar).find("SESSION"), std::string::npos);
  ASSERT_TRUE(StoreCookie(Named("SESSION", "3", 0), Jar));
  EXPECT_EQ(FileText(Jar).find("SESSION"), std::string::npos);
  EXPECT_EQ(Values(Jar), "LASTING=1 SESSION=3 ");
}

// The view hands back what it was given, and removes what it replaces:
// neither may change the jar when the jar holds something newer.
TEST_F(CookieJarFile, TheViewEchoesLeaveTheJarAlone) {
  ASSERT_TRUE(StoreCookie(Named("C", "new", Later), Jar));
  const auto stamp = std::filesystem::last_write_time(Jar);
  ASSERT_TRUE(MirrorRemovedCookie(Named("C", "stale", Later), Jar));
  ASSERT_TRUE(MirrorAddedCookie(Named("C", "new", Later), Jar));
  EXPECT_EQ(Values(Jar), "C=new ");
  EXPECT_EQ(std::filesystem::last_write_time(Jar), stamp);  // not written at all
  ASSERT_TRUE(MirrorRemovedCookie(Named("C", "new", Later), Jar));
  EXPECT_EQ(Values(Jar), "");
}

// A jar that is there but cannot be read is an error, never "no cookie";
// nothing is written over it.
TEST_F(CookieJarFile, AnUnreadableJarRaises) {
  std::filesystem::create_directory(Jar);
  EXPECT_THROW(JarHasCookie("http://127.0.0.1/", "CVREG", Jar), Exception);
  EXPECT_THROW(ReadCookieJar(Jar), Exception);
  EXPECT_FALSE(StoreCookie(Named("C", "1", Later), Jar));
  EXPECT_TRUE(std::filesystem::is_directory(Jar));
  try {
    JarHasCookie("http://127.0.0.1/", "CVREG", Jar);
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(std::strerror(EISDIR)), std::string::npos) << e.Message();
  }
}

}  // namespace
