#include "gateway/Registrations.h"

#include "gateway/Random.h"

std::string NewRegistrationValue() { return RandomHex(16); }

bool IsRegistrationValue(std::string_view value) {
  return value.size() == 32 && value.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string RegistrationHash(std::string_view value) { return Sha256Hex(value); }
