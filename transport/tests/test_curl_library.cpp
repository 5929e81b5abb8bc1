#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>

#include "support/core/ProgramError.h"
#include "transport/CurlLibrary.h"
#include "transport/NetworkErrors.h"

// The library and each function the connection needs must be there; without
// them a post fails with a text that says which and why.
TEST(CurlLibrary, AMissingLibraryOrFunctionIsAClearError) {
  const struct {
    const char* Soname;
    const char* Names;   // in the text
    const char* Reason;  // the loader's, in the text
  } cases[] = {
      {"libcurl-missing.so.4", "libcurl-missing.so.4", "cannot open shared object file"},
      {"libc.so.6", "curl_global_init", "undefined symbol"},
  };
  for (const auto& c : cases) {
    try {
      TCurlLibrary curl(c.Soname);
      ADD_FAILURE() << c.Soname << " was taken for libcurl";
    } catch (const EInetError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(std::string("The network library ") + c.Soname + " could not be loaded"), std::string::npos)
          << text;
      EXPECT_NE(text.find(c.Names), std::string::npos) << text;
      EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
    }
  }
}

namespace {
std::size_t Ignore(char*, std::size_t, std::size_t n, void*) { return n; }
}  // namespace

// An option's value goes through "...": a value of the wrong kind would be
// read as something else, so it is refused before libcurl sees it.
TEST(CurlLibrary, SetoptAndGetinfoTakeOnlyTheirOptionsTypes) {
  const TCurlLibrary& curl = Curl();
  CURL* h = curl.EasyInit();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_TIMEOUT, 5), CURLE_OK);  // an int goes as long
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, 7), CURLE_OK);
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_URL, 1L), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_TIMEOUT, "5"), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_WRITEFUNCTION, "f"), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_WRITEFUNCTION, Ignore), CURLE_OK);
  EXPECT_EQ(curl.EasySetopt(h, CURLOPT_WRITEDATA, Ignore), CURLE_BAD_FUNCTION_ARGUMENT);
  long code = -1;
  EXPECT_EQ(curl.EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &code), CURLE_OK);
  EXPECT_EQ(code, 0);
  char* url = nullptr;
  EXPECT_EQ(curl.EasyGetinfo(h, CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
  EXPECT_EQ(curl.EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &url), CURLE_BAD_FUNCTION_ARGUMENT);
  double seconds = 0;
  EXPECT_EQ(curl.EasyGetinfo(h, CURLINFO_OS_ERRNO, &seconds), CURLE_BAD_FUNCTION_ARGUMENT);
  curl.EasyCleanup(h);
}

// The program's own options go through SetOption: one libcurl refuses is a
// programming error, which fails the test that meets it.
void SetTimeout(const char* how) {
  CURL* h = Curl().EasyInit();
  ASSERT_NE(h, nullptr);
  if (std::string(how) == "as a number") SetOption(h, CURLOPT_TIMEOUT, 5L);
  else SetOption(h, CURLOPT_TIMEOUT, "5");
  Curl().EasyCleanup(h);
}

TEST(CurlLibrary, ARefusedOptionFailsTheTest) {
  SetTimeout("as a number");
  EXPECT_NONFATAL_FAILURE(SetTimeout("as a text"), "libcurl refused option " + std::to_string(CURLOPT_TIMEOUT));
}
