#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/core/Exceptions.h"
#include "support/core/StringList.h"

class ETypeUtilsError : public Exception {
public:
  ETypeUtilsError() : Exception("Invalid set item specified") {}
  using Exception::Exception;
};

// A set type described by its element names, indexed by ordinal.
using TSetTypeInfo = std::vector<std::string>;

// Refills list with the names of the elements whose bits are set, in ordinal order.
void SetToNames(std::uint32_t value, const TSetTypeInfo& type, TStrings& list);

// The set named by the list; names compare whole, ASCII case ignored. A name of
// no element raises ETypeUtilsError.
std::uint32_t NamesToSet(const TStrings& list, const TSetTypeInfo& type);

// The font style set: fsBold, fsItalic, fsUnderline, fsStrikeOut.
const TSetTypeInfo& FontStyleTypeInfo();
