// The gateway's form decoder: any body is a form or an EBadRequest, and what
// it decodes is what an encoder made of it.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "gateway/FormData.h"

namespace {
std::string Encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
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
