#pragma once
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway/RateLimiter.h"
#include "support/core/Exceptions.h"

// The store cannot be reached or refused a statement.
class EStoreError : public Exception {
public:
  using Exception::Exception;
};

struct TRegistrationRecord {
  std::string CookieHash;
  std::time_t Created = 0, LastUsed = 0, Expires = 0;
  std::optional<std::time_t> Revoked;
  std::string Name, Email;  // as given at the sign-up
};

// What `admin revoke` found for a prefix.
struct TRevokeResult {
  std::vector<std::string> Matches;  // the hashes the prefix names
  bool Revoked = false;              // exactly one matched and it is revoked now
};

struct TPruneResult {
  long Registrations = 0, Events = 0, ResendKeys = 0;
};

// Who posted an article, so that only they can cancel or supersede it.
struct TPostRecord {
  std::string Poster;      // the Cancel-Lock name of who posted it
  std::string Newsgroups;  // as posted, for the cancel
  std::string From;        // the From field's value as posted (unfolded)
  bool Withdrawn = false;  // cancelled or superseded
};

// The gateway's state: registrations, the counts behind the limits, the
// resend keys. Every call is one transaction on the store; several gateways
// may share one store, and the limits hold across them.
class TStateStore {
public:
  virtual ~TStateStore() = default;

  // The store's clock: the limits and expiries are measured on it, so
  // gateways on machines whose clocks differ still agree.
  virtual std::time_t Now() = 0;

  virtual void AddRegistration(const std::string& cookieHash, const std::string& name, const std::string& email,
                               std::time_t now, std::time_t expires) = 0;
  // True for a registration neither revoked nor expired; its use moves the expiry on.
  virtual bool UseRegistration(const std::string& cookieHash, std::time_t now, std::time_t expires) = 0;
  virtual std::vector<TRegistrationRecord> ListRegistrations() = 0;
  virtual TRevokeResult Revoke(const std::string& hashPrefix, std::time_t now) = 0;

  // Counts an event of `kind` for `key` at `now` unless `limit` is reached.
  // With a Message-ID, the post is also recorded under the key (its registration).
  virtual TRateDecision TakeEvent(const std::string& kind, const std::string& key, const TRateLimit& limit,
                                  std::time_t now, const std::string& messageId = {}) = 0;

  // The Message-ID a form key got within `windowSeconds`, else `candidate`,
  // which is then kept for the key. Written before the article is handed on.
  virtual std::string ResendMessageId(const std::string& formKey, const std::string& candidate, std::time_t now,
                                      int windowSeconds) = 0;

  // The first record of a Message-ID stays: a resend changes nothing. True
  // when this call made the record.
  virtual bool RecordArticle(const std::string& messageId, const TPostRecord& record, std::time_t now) = 0;
  // Takes back a record just made for an article the server then refused.
  virtual void ForgetArticle(const std::string& messageId) = 0;
  virtual void MarkWithdrawn(const std::string& messageId, std::time_t now) = 0;
  virtual std::optional<TPostRecord> FindArticle(const std::string& messageId) = 0;

  virtual TPruneResult Prune(std::time_t now, bool registrations, int resendWindowSeconds) = 0;

  // Moves what an older gateway kept in files in `folder` into the store, once.
  virtual void ImportSpoolFiles(const std::string& folder, std::time_t now, std::time_t expires) = 0;
};

// "postgresql://..." or "postgres://...": PostgreSQL; empty: SQLite in
// `spoolFolder`/state.sqlite. `clock` replaces the store's clock (tests).
// Throws EStoreError.
std::unique_ptr<TStateStore> OpenStateStore(const std::string& database, const std::string& spoolFolder,
                                            std::function<std::time_t()> clock = {});

// The file name of the SQLite store inside the spool folder.
inline constexpr const char* SqliteStoreName = "state.sqlite";

// Whether a --database value names PostgreSQL.
bool IsPostgresUrl(const std::string& database);
