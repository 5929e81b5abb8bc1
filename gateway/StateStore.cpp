#include "gateway/StateStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

#include "gateway/Migrations.h"
#include "gateway/PostgresDatabase.h"
#include "gateway/SqliteDatabase.h"
#include "support/core/XdgFolders.h"

namespace {
constexpr std::time_t kHour = 60 * 60;
constexpr std::time_t kDay = 24 * kHour;

std::string OrEmpty(const std::vector<std::string>& row, std::size_t i) { return i < row.size() ? row[i] : std::string(); }

// The state on one SQL database; SQLite and PostgreSQL run the same statements.
class TSqlStateStore : public TStateStore {
public:
  TSqlStateStore(std::unique_ptr<TSqlDatabase> db, std::function<std::time_t()> clock)
      : FDb(std::move(db)), FClock(std::move(clock)) {
    ApplyMigrations(*FDb, Now());
  }

  std::time_t Now() override { return FClock ? FClock() : FDb->Now(); }

  void AddRegistration(const std::string& cookieHash, const std::string& name, const std::string& email,
                       std::time_t now, std::time_t expires) override {
    FDb->Run(false, [&](TSqlSession& s) {
      s.Query("INSERT INTO registrations (cookie_hash, created, last_used, expires, name, email)"
              " VALUES ($1, $2, $2, $3, $4, $5)",
              {cookieHash, std::int64_t{now}, std::int64_t{expires}, name, email});
    });
  }

  bool UseRegistration(const std::string& cookieHash, std::time_t now, std::time_t expires) override {
    TSqlRows rows;
    FDb->Run(false, [&](TSqlSession& s) {
      rows = s.Query("SELECT last_used FROM registrations WHERE cookie_hash = $1 AND revoked IS NULL AND expires > $2",
                     {cookieHash, std::int64_t{now}});
      // The expiry is counted in days: one write an hour is exact enough and
      // spares every post a write.
      if (rows.empty()) return;
      const std::time_t last = SqlInt(rows[0].at(0));
      if (last > now - kHour && last <= now) return;
      s.Query("UPDATE registrations SET last_used = $2, expires = $3 WHERE cookie_hash = $1 AND revoked IS NULL",
              {cookieHash, std::int64_t{now}, std::int64_t{expires}});
    });
    return !rows.empty();
  }

  std::vector<TRegistrationRecord> ListRegistrations() override {
    TSqlRows rows;
    FDb->Run(false, [&](TSqlSession& s) {
      rows = s.Query("SELECT cookie_hash, created, last_used, expires, revoked, name, email FROM registrations"
                     " ORDER BY created, cookie_hash");
    });
    std::vector<TRegistrationRecord> out;
    for (const auto& r : rows) {
      TRegistrationRecord rec{OrEmpty(r, 0), SqlInt(OrEmpty(r, 1)), SqlInt(OrEmpty(r, 2)), SqlInt(OrEmpty(r, 3)),
                              std::nullopt, OrEmpty(r, 5), OrEmpty(r, 6)};
      if (!OrEmpty(r, 4).empty()) rec.Revoked = SqlInt(r[4]);
      out.push_back(std::move(rec));
    }
    return out;
  }

  TRevokeResult Revoke(const std::string& hashPrefix, std::time_t now) override {
    TRevokeResult result;
    // Only hex digits reach the pattern, so it holds no wildcard but the last.
    if (hashPrefix.empty() || hashPrefix.find_first_not_of("0123456789abcdef") != std::string::npos) return result;
    FDb->Run(true, [&](TSqlSession& s) {
      for (const auto& r : s.Query("SELECT cookie_hash FROM registrations WHERE cookie_hash LIKE $1 ORDER BY cookie_hash",
                                   {hashPrefix + "%"}))
        result.Matches.push_back(r.at(0));
      if (result.Matches.size() != 1) return;
      s.Query("UPDATE registrations SET revoked = $2 WHERE cookie_hash = $1 AND revoked IS NULL",
              {result.Matches[0], std::int64_t{now}});
      result.Revoked = true;
    });
    return result;
  }

  TRateDecision TakeEvent(const std::string& kind, const std::string& key, const TRateLimit& limit, std::time_t now,
                          const std::string& messageId) override {
    TRateDecision d;
    FDb->Run(true, [&](TSqlSession& s) {
      // The key's row is locked from here to the commit: the next sender of
      // the same key, on this gateway or another, counts after this one.
      s.Query("INSERT INTO limit_keys (kind, key, touched) VALUES ($1, $2, $3)"
              " ON CONFLICT (kind, key) DO UPDATE SET touched = excluded.touched",
              {kind, key, std::int64_t{now}});
      if (limit.PerHour > 0 || limit.PerDay > 0) {
        std::vector<std::time_t> times;
        for (const auto& r : s.Query("SELECT at FROM events WHERE kind = $1 AND key = $2 AND at > $3",
                                     {kind, key, std::int64_t{now - kDay}}))
          times.push_back(SqlInt(r.at(0)));
        // Events from "the future" (the clock was set back) become events of
        // now, so they leave the window as events of now do.
        if (std::any_of(times.begin(), times.end(), [&](std::time_t t) { return t > now; }))
          s.Query("UPDATE events SET at = $3 WHERE kind = $1 AND key = $2 AND at > $3", {kind, key, std::int64_t{now}});
        d = DecideRate(limit, std::move(times), now);
        if (!d.Allowed) return;
      }
      s.Query("INSERT INTO events (kind, key, at) VALUES ($1, $2, $3)", {kind, key, std::int64_t{now}});
      if (!messageId.empty())
        s.Query("INSERT INTO posts (message_id, registration, posted) VALUES ($1, $2, $3) ON CONFLICT (message_id) DO NOTHING",
                {messageId, key, std::int64_t{now}});
    });
    return d;
  }

  std::string ResendMessageId(const std::string& formKey, const std::string& candidate, std::time_t now,
                              int windowSeconds) override {
    TSqlRows rows;
    // One statement: the key's first Message-ID stays while it is fresh, a stale one is replaced.
    FDb->Run(false, [&](TSqlSession& s) {
      rows = s.Query(
          "INSERT INTO resend_keys (form_key, message_id, created) VALUES ($1, $2, $3)"
          " ON CONFLICT (form_key) DO UPDATE SET"
          " message_id = CASE WHEN resend_keys.created <= $4 THEN excluded.message_id ELSE resend_keys.message_id END,"
          " created = CASE WHEN resend_keys.created <= $4 OR resend_keys.created > $3 THEN excluded.created"
          " ELSE resend_keys.created END"
          " RETURNING message_id",
          {formKey, candidate, std::int64_t{now}, std::int64_t{now - windowSeconds}});
    });
    if (rows.empty() || rows[0].empty()) throw EStoreError("The gateway's database kept no Message-ID for the form");
    return rows[0][0];
  }

  bool RecordArticle(const std::string& messageId, const TPostRecord& record, std::time_t now) override {
    TSqlRows rows;
    FDb->Run(false, [&](TSqlSession& s) {
      rows = s.Query("INSERT INTO article_owners (message_id, poster, newsgroups, sender, posted) VALUES ($1, $2, $3, $4, $5)"
                     " ON CONFLICT (message_id) DO NOTHING RETURNING message_id",
                     {messageId, record.Poster, record.Newsgroups, record.From, std::int64_t{now}});
    });
    return !rows.empty();
  }

  void ForgetArticle(const std::string& messageId) override {
    FDb->Run(false, [&](TSqlSession& s) {
      s.Query("DELETE FROM article_owners WHERE message_id = $1 AND withdrawn IS NULL", {messageId});
    });
  }

  void MarkWithdrawn(const std::string& messageId, std::time_t now) override {
    FDb->Run(false, [&](TSqlSession& s) {
      s.Query("UPDATE article_owners SET withdrawn = $2 WHERE message_id = $1 AND withdrawn IS NULL",
              {messageId, std::int64_t{now}});
    });
  }

  std::optional<TPostRecord> FindArticle(const std::string& messageId) override {
    TSqlRows rows;
    FDb->Run(false, [&](TSqlSession& s) {
      rows = s.Query("SELECT poster, newsgroups, sender, withdrawn FROM article_owners WHERE message_id = $1", {messageId});
    });
    if (rows.empty()) return std::nullopt;
    return TPostRecord{OrEmpty(rows[0], 0), OrEmpty(rows[0], 1), OrEmpty(rows[0], 2), !OrEmpty(rows[0], 3).empty()};
  }

  TPruneResult Prune(std::time_t now, bool registrations, int resendWindowSeconds) override {
    TPruneResult p;
    FDb->Run(true, [&](TSqlSession& s) {
      const std::int64_t dayAgo = now - kDay;
      if (registrations)
        p.Registrations = Count(s.Query("DELETE FROM registrations WHERE expires <= $1 RETURNING cookie_hash", {std::int64_t{now}}));
      p.Events = Count(s.Query("DELETE FROM events WHERE at <= $1 RETURNING at", {dayAgo}));
      s.Query("DELETE FROM limit_keys WHERE touched <= $1", {dayAgo});
      p.ResendKeys = Count(s.Query("DELETE FROM resend_keys WHERE created <= $1 RETURNING created",
                                   {std::int64_t{now - resendWindowSeconds}}));
    });
    return p;
  }

  void ImportSpoolFiles(const std::string& folder, std::time_t now, std::time_t expires) override {
    ImportFile(folder + "/registrations", [&](TSqlSession& s, const std::string& line) {
      if (line.size() != 64 || line.find_first_not_of("0123456789abcdef") != std::string::npos) return;
      s.Query("INSERT INTO registrations (cookie_hash, created, last_used, expires) VALUES ($1, $2, $2, $3)"
              " ON CONFLICT (cookie_hash) DO NOTHING",
              {line, std::int64_t{now}, std::int64_t{expires}});
    });
    ImportFile(folder + "/post-counts", [&](TSqlSession& s, const std::string& line) {
      const auto space = line.find(' ');
      if (space == std::string::npos || space == 0 || space > 18 || line.find_first_not_of("0123456789") != space) return;
      const std::string key = line.substr(space + 1);
      if (key.empty() || key.find_first_of(" \t\r") != std::string::npos) return;
      const std::int64_t at = std::stoll(line.substr(0, space));
      if (at <= now - kDay) return;
      s.Query("INSERT INTO limit_keys (kind, key, touched) VALUES ('post', $1, $2) ON CONFLICT (kind, key) DO NOTHING",
              {key, at});
      s.Query("INSERT INTO events (kind, key, at) VALUES ('post', $1, $2)", {key, at});
    });
  }

private:
  static long Count(const TSqlRows& rows) { return static_cast<long>(rows.size()); }

  // One file in one transaction, remembered by its identity so that a crash
  // between the commit and the rename never reads it twice; then it is
  // renamed to "<name>.imported".
  void ImportFile(const std::string& path, const std::function<void(TSqlSession&, const std::string&)>& line) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    const std::string source = std::string(host) + ":" + path + ":" + std::to_string(st.st_dev) + ":" +
                               std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtime);
    FDb->Run(true, [&](TSqlSession& s) {
      if (!s.Query("INSERT INTO imports (source, imported) VALUES ($1, $2) ON CONFLICT (source) DO NOTHING RETURNING source",
                   {source, std::int64_t{Now()}})
               .empty()) {
        std::ifstream in(path);
        for (std::string l; std::getline(in, l);) line(s, l);
      }
    });
    ::rename(path.c_str(), (path + ".imported").c_str());
  }

  std::unique_ptr<TSqlDatabase> FDb;
  std::function<std::time_t()> FClock;
};
}  // namespace

bool IsPostgresUrl(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<TStateStore> OpenStateStore(const std::string& database, const std::string& spoolFolder,
                                            std::function<std::time_t()> clock) {
  std::unique_ptr<TSqlDatabase> db;
  if (database.empty()) {
    MakeFolders(spoolFolder);
    db = std::make_unique<TSqliteDatabase>(spoolFolder + "/" + SqliteStoreName);
  } else if (IsPostgresUrl(database)) {
    db = std::make_unique<TPostgresDatabase>(database);
  } else {
    throw EStoreError("--database wants postgresql://..., not \"" + database + "\"");
  }
  return std::make_unique<TSqlStateStore>(std::move(db), std::move(clock));
}
