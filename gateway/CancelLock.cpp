#include "gateway/CancelLock.h"

// libcanlock's header declares C functions without saying so to C++.
extern "C" {
#include <canlock.h>
}
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gateway/Random.h"
#include "support/core/AtomicFile.h"
#include "support/core/Exceptions.h"
#include "support/core/Fd.h"

namespace {
constexpr std::size_t kSecretOctets = 64;  // the HMAC's block size; RFC 8315 asks for at least the hash's
constexpr std::size_t kSecretFileMax = 4096;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ReadSecretFile(const std::string& path) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return {};
  std::string text(kSecretFileMax, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EOSError("Cannot read the Cancel-Lock secret " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

struct TFreeString {
  void operator()(char* p) const { std::free(p); }
};

std::string Take(char* made, const char* what) {
  const std::unique_ptr<char, TFreeString> owned(made);
  if (!owned) throw EOSError(std::string("libcanlock could not make a ") + what);
  return owned.get();
}
}  // namespace

TCancelLock::TCancelLock(std::string secretFile) : FFile(std::move(secretFile)) {
  std::string hex = ReadSecretFile(FFile);
  if (hex.empty() && ::access(FFile.c_str(), F_OK) != 0) {
    hex = RandomHex(kSecretOctets) + "\n";
    if (!WriteFileAtomically(FFile, hex, 0600))
      throw EOSError("Cannot make the Cancel-Lock secret " + FFile + ": " + std::strerror(errno));
  }
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) hex.pop_back();
  bool ok = hex.size() % 2 == 0 && hex.size() >= 2 * 32;
  for (std::size_t i = 0; ok && i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    ok = hi >= 0 && lo >= 0;
    if (ok) FSecret.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  cl_clear_secret(hex.data(), hex.size(), hex.size());
  if (!ok)
    throw EOSError("The Cancel-Lock secret " + FFile +
                   " is not what the gateway made (at least 64 hex digits); restore it from a backup");
}

TCancelLock::~TCancelLock() {
  if (!FSecret.empty()) cl_clear_secret(FSecret.data(), FSecret.size(), FSecret.size());
}

std::string TCancelLock::Key(std::string_view poster, std::string_view messageId) const {
  const std::string message = std::string(poster) + std::string(messageId);
  return Take(cl_get_key(CL_SHA256, FSecret.data(), FSecret.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()),
              "Cancel-Key");
}

std::string TCancelLock::Lock(std::string_view poster, std::string_view messageId) const {
  const std::string message = std::string(poster) + std::string(messageId);
  return Take(cl_get_lock(CL_SHA256, FSecret.data(), FSecret.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()),
              "Cancel-Lock");
}

bool CancelKeyMatches(const std::string& key, const std::string& lock) {
  // SHA-1 is too weak to prove anything now; every stronger scheme counts.
  cl_hash_version rejected[] = {CL_SHA1, CL_INVALID};
  return cl_verify_multi(rejected, key.c_str(), lock.c_str()) == 0;
}
