/*
 * Produces lower-case hex, two characters for each byte, from kernel random bytes or from a
 * SHA-256 digest. Both functions throw EOSError on failure instead of returning a partial result.
 */
#include "gateway/Random.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "support/core/Exceptions.h"
#include "support/core/StrUtils.h"

namespace {
std::string ToHex(const unsigned char* p, std::size_t n) {
  return HexEncode(std::string_view(reinterpret_cast<const char*>(p), n), true);
}
}  // namespace

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked, so each round continues at `got`; an interrupted
  // call is simply repeated.
  while (got < bytes) {
    const ssize_t n = ::getrandom(buf.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EOSError("No random numbers from the system");
    }
    got += static_cast<std::size_t>(n);
  }
  return ToHex(buf.data(), bytes);
}

std::string Sha256Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr))
    throw EOSError("SHA-256 failed");
  return ToHex(md, len);
}
