#include "support/core/TypeUtils.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::size_t kSetBits = 32;

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void SetToNames(std::uint32_t value, const TSetTypeInfo& type, TStrings& list) {
  list.clear();
  // A bit past the type's last element names nothing, so it is left out.
  for (std::size_t i = 0; i < kSetBits && i < type.size(); ++i)
    if (value & (std::uint32_t{1} << i)) list.push_back(type[i]);
}

std::uint32_t NamesToSet(const TStrings& list, const TSetTypeInfo& type) {
  std::uint32_t set = 0;
  for (const auto& name : list) {
    std::size_t ordinal = 0;
    while (ordinal < type.size() && !SameAsciiText(type[ordinal], name)) ++ordinal;
    if (ordinal == type.size()) throw ETypeUtilsError();
    if (ordinal < kSetBits) set |= std::uint32_t{1} << ordinal;
  }
  return set;
}

const TSetTypeInfo& FontStyleTypeInfo() {
  static const TSetTypeInfo info{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
  return info;
}
