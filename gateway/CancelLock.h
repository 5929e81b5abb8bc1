#pragma once
#include <string>
#include <string_view>
#include <vector>

// Cancel-Lock and Cancel-Key values (RFC 8315, SHA-256) made with libcanlock
// from the server's secret and a poster's name, so only that poster can later
// withdraw the article, at this gateway or at any news server that checks.
//
// The secret lives in a file of its own (mode 0600), made with 64 random
// bytes at first start; it is never logged. Every gateway that shares a state
// store must have a copy of the same file.
class TCancelLock {
public:
  // Loads the secret, or makes the file when there is none; throws EOSError.
  explicit TCancelLock(std::string secretFile);
  ~TCancelLock();
  TCancelLock(const TCancelLock&) = delete;
  TCancelLock& operator=(const TCancelLock&) = delete;

  // "sha256:..." for the Cancel-Lock header of the article `messageId` (with
  // its angle brackets) posted by `poster` (no angle brackets).
  std::string Lock(std::string_view poster, std::string_view messageId) const;
  // "sha256:..." for the Cancel-Key header of a cancel or supersede of it.
  std::string Key(std::string_view poster, std::string_view messageId) const;
  const std::string& SecretFile() const { return FFile; }

private:
  std::string FFile;
  std::vector<unsigned char> FSecret;
};

// Whether `key` (a Cancel-Key value) opens one of the locks in `lock` (a
// Cancel-Lock value); the way a news server checks a cancel.
bool CancelKeyMatches(const std::string& key, const std::string& lock);

// The secret's file when no other is given: beside the spool.
inline constexpr const char* CancelLockSecretName = "cancel-lock.secret";
