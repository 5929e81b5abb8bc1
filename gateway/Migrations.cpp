#include "gateway/Migrations.h"

#include <string>

#include "gateway/StateStore.h"

namespace {
struct TMigration {
  int Version;
  std::vector<const char*> Statements;
};

// Append only: a migration that has shipped is never changed.
const std::vector<TMigration>& Migrations() {
  static const std::vector<TMigration> list = {
      {1,
       {"CREATE TABLE registrations (cookie_hash TEXT PRIMARY KEY, created BIGINT NOT NULL, last_used BIGINT NOT NULL,"
        " expires BIGINT NOT NULL, revoked BIGINT, name TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '')",
        // One row per limited key: its lock serializes the count and the insert of one key's events.
        "CREATE TABLE limit_keys (kind TEXT NOT NULL, key TEXT NOT NULL, touched BIGINT NOT NULL,"
        " PRIMARY KEY (kind, key))",
        "CREATE TABLE events (kind TEXT NOT NULL, key TEXT NOT NULL, at BIGINT NOT NULL)",
        "CREATE INDEX events_by_key ON events (kind, key, at)",
        "CREATE INDEX events_by_time ON events (at)",
        "CREATE TABLE resend_keys (form_key TEXT PRIMARY KEY, message_id TEXT NOT NULL, created BIGINT NOT NULL)",
        "CREATE INDEX resend_keys_by_time ON resend_keys (created)",
        "CREATE TABLE posts (message_id TEXT PRIMARY KEY, registration TEXT NOT NULL, posted BIGINT NOT NULL)",
        "CREATE INDEX posts_by_registration ON posts (registration)",
        "CREATE TABLE imports (source TEXT PRIMARY KEY, imported BIGINT NOT NULL)"}},
      // Who may cancel or supersede an article, and what a cancel of it names.
      {2,
       {"CREATE TABLE article_owners (message_id TEXT PRIMARY KEY, poster TEXT NOT NULL, newsgroups TEXT NOT NULL,"
        " sender TEXT NOT NULL, posted BIGINT NOT NULL, withdrawn BIGINT)"}},
  };
  return list;
}

constexpr int kAttempts = 3;
}  // namespace

int LatestSchemaVersion() { return Migrations().back().Version; }

void ApplyMigrations(TSqlDatabase& db, std::time_t now) {
  // Two gateways starting together may race for a step; the loser finds it done.
  for (int attempt = 1;; ++attempt) {
    try {
      db.Run(true, [](TSqlSession& s) {
        s.Query("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied BIGINT NOT NULL)");
      });
      break;
    } catch (const EStoreError&) {
      if (attempt == kAttempts) throw;
    }
  }
  for (const auto& m : Migrations()) {
    for (int attempt = 1;; ++attempt) {
      try {
        db.Run(true, [&](TSqlSession& s) {
          if (!s.Query("SELECT version FROM schema_migrations WHERE version = $1", {std::int64_t{m.Version}}).empty())
            return;
          for (const char* statement : m.Statements) s.Query(statement);
          s.Query("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)",
                  {std::int64_t{m.Version}, std::int64_t{now}});
        });
        break;
      } catch (const EStoreError&) {
        if (attempt == kAttempts) throw;
      }
    }
  }
  TSqlRows newest;
  db.Run(false, [&](TSqlSession& s) { newest = s.Query("SELECT MAX(version) FROM schema_migrations"); });
  if (!newest.empty() && SqlInt(newest[0][0]) > LatestSchemaVersion())
    throw EStoreError("The database's schema (version " + newest[0][0] + ") is newer than this gateway's (" +
                      std::to_string(LatestSchemaVersion()) + "); run the newer gateway");
}
