#pragma once
#include <mutex>
#include <set>
#include <string>
#include <string_view>

// The registration cookie's name and lifetime, as the composer probes for it.
inline constexpr const char* RegistrationCookie = "CVREG";
inline constexpr long RegistrationSeconds = 365L * 24 * 60 * 60;

// Registered users, by their cookie's value. Only a hash of each value is kept,
// one per line in a file, so the file never holds a usable cookie; it is
// appended and flushed before the cookie is handed out, so a restart keeps it.
class TRegistrations {
public:
  explicit TRegistrations(std::string file);

  std::string Register();  // a new random cookie value (128 bits, hex); throws EOSError
  bool IsKnown(std::string_view value) const;
  // What the file keeps of a cookie value; it also names the registration in the access log.
  static std::string Hash(std::string_view value);

private:
  std::string FFile;
  mutable std::mutex FLock;
  std::set<std::string, std::less<>> FHashes;
};
