#pragma once
#include <string>
#include <string_view>

// The registration cookie's name, as the composer probes for it.
inline constexpr const char* RegistrationCookie = "CVREG";
// How long a registration lasts without use, unless --registration-days says otherwise.
inline constexpr int kDefaultRegistrationDays = 365;

// A new random cookie value (128 bits, hex).
std::string NewRegistrationValue();
bool IsRegistrationValue(std::string_view value);
// What the store keeps of a cookie value, so it never holds a usable cookie;
// it also names the registration in the access log and to the admin commands.
std::string RegistrationHash(std::string_view value);
