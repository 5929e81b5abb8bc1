#pragma once
#include <map>
#include <string>
#include <string_view>

#include "support/core/Exceptions.h"
#include "support/core/TextEncoding.h"

// Bad input from a client: answered with a page and the status, never stored.
class EBadRequest : public Exception {
public:
  EBadRequest(int status, std::string message) : Exception(std::move(message)), FStatus(status) {}
  int Status() const noexcept { return FStatus; }

private:
  int FStatus;
};

using TFormFields = std::map<std::string, std::string, std::less<>>;

// Strict application/x-www-form-urlencoded: only printable ASCII on the wire,
// "%" followed by two hexadecimal digits, "+" for a space. A name given twice
// is refused, since which of the two counts would be a guess.
TFormFields ParseForm(std::string_view body);

