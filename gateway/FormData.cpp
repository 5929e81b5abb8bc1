#include "gateway/FormData.h"

#include "support/core/StrUtils.h"

namespace {

std::string Decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= s.size()) throw EBadRequest(400, "Malformed percent-encoding in the form");
      const int a = HexDigitValue(s[i + 1]), b = HexDigitValue(s[i + 2]);
      if (a < 0 || b < 0) throw EBadRequest(400, "Malformed percent-encoding in the form");
      out += static_cast<char>(a * 16 + b);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

TFormFields ParseForm(std::string_view body) {
  for (const char c : body) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) throw EBadRequest(400, "The form holds bytes that no form encoding produces");
  }
  TFormFields fields;
  std::size_t pos = 0;
  while (pos <= body.size() && !body.empty()) {
    const auto amp = body.find('&', pos);
    const std::string_view pair = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      std::string name = Decode(pair.substr(0, eq));
      std::string value = eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1));
      if (!fields.emplace(std::move(name), std::move(value)).second)
        throw EBadRequest(400, "A form field is given twice");
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return fields;
}

