// The gateway's form decoder: any body is a form or an EBadRequest, and what
// it decodes is what an encoder made of it.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "gateway/FormData.h"
#include "support/core/StrUtils.h"

namespace {
std::string Encode(const std::string& s) {
  return PercentEncoded(s, [](unsigned char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  TFormFields fields;
  try {
    fields = ParseForm(body);
  } catch (const EBadRequest& e) {
    FUZZ_CHECK(e.Status() == 400);
    return 0;
  }
  std::string again;
  for (const auto& [name, value] : fields) {
    IsValidUtf8(value);
    again += (again.empty() ? "" : "&") + Encode(name) + "=" + Encode(value);
  }
  FUZZ_CHECK(ParseForm(again) == fields);
  return 0;
}
