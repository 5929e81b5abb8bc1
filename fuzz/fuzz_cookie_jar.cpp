// The cookie-jar reader: any file text parses, the cookies it finds are
// written and read back the same, and matching them against an address holds.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "transport/CookieJar.h"

namespace {
bool Same(const TCookie& a, const TCookie& b) {
  return a.Domain == b.Domain && a.IncludeSubdomains == b.IncludeSubdomains && a.Path == b.Path &&
         a.Secure == b.Secure && a.HttpOnly == b.HttpOnly && a.Expires == b.Expires && a.Name == b.Name &&
         a.Value == b.Value;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(data, size);
  const std::string url = in.Next();
  const std::string text = in.Next();
  const auto cookies = ParseCookieJar(text);
  const auto again = ParseCookieJar(FormatCookieJar(cookies));
  FUZZ_CHECK(again.size() == cookies.size());
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    FUZZ_CHECK(Same(cookies[i], again[i]));
    CookieMatchesUrl(cookies[i], url.empty() ? "http://localhost:8119/post.xp" : url, 1700000000);
  }
  return 0;
}
