#include "gateway/SqliteDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gateway/StateStore.h"
#include "support/core/Fd.h"

namespace {
constexpr int kBusyTimeoutMs = 10000;

// The shared SQL names parameters $1, $2...; SQLite's own spelling of a
// numbered parameter is ?1, ?2...
std::string NumberedParameters(const char* sql) {
  std::string out(sql);
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
  return out;
}

struct TStatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

class TSqliteSession : public TSqlSession {
public:
  explicit TSqliteSession(sqlite3* db) : FDb(db) {}

  TSqlRows Query(const char* sql, const std::vector<TSqlValue>& params) override {
    const std::string text = NumberedParameters(sql);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(FDb, text.c_str(), static_cast<int>(text.size()), &raw, nullptr) != SQLITE_OK)
      Fail("prepare");
    std::unique_ptr<sqlite3_stmt, TStatementCloser> st(raw);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      const int rc = std::holds_alternative<std::int64_t>(params[i])
                         ? sqlite3_bind_int64(raw, at, std::get<std::int64_t>(params[i]))
                         : sqlite3_bind_text(raw, at, std::get<std::string>(params[i]).data(),
                                             static_cast<int>(std::get<std::string>(params[i]).size()), SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) Fail("bind");
    }
    TSqlRows rows;
    while (true) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail("run");
      auto& row = rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(raw); ++c) {
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
        row.emplace_back(v ? std::string(v, static_cast<std::size_t>(sqlite3_column_bytes(raw, c))) : std::string());
      }
    }
    return rows;
  }

  void Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail("run");
  }

private:
  [[noreturn]] void Fail(const char* what) const {
    throw EStoreError(std::string("The gateway's database could not ") + what + " a statement: " + sqlite3_errmsg(FDb));
  }
  sqlite3* FDb;
};
}  // namespace

void TSqliteDatabase::TCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

TSqliteDatabase::TSqliteDatabase(const std::string& file) {
  // Made here first so that it is the gateway's alone; SQLite gives its
  // log files the same mode. Closed before SQLite opens it: closing any
  // descriptor of the file would drop SQLite's locks on it.
  {
    TFd made(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!made) throw EStoreError("Cannot open the database " + file + ": " + std::strerror(errno));
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  FDb.reset(raw);
  if (rc != SQLITE_OK)
    throw EStoreError("Cannot open the database " + file + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  TSqliteSession s(raw);
  // A commit is in the log file before the call returns, so a crash of the
  // gateway loses none (a resend key is there when the article is handed
  // on); the flush to the disk is left to the checkpoints, which keeps a
  // write well under a millisecond. Only a crash of the machine may lose the
  // last changes.
  s.Exec("PRAGMA journal_mode=WAL");
  s.Exec("PRAGMA synchronous=NORMAL");
}

TSqliteDatabase::~TSqliteDatabase() = default;

void TSqliteDatabase::Run(bool transaction, const std::function<void(TSqlSession&)>& work) {
  std::lock_guard lock(FLock);
  TSqliteSession s(FDb.get());
  if (!transaction) {
    work(s);
    return;
  }
  // IMMEDIATE takes the write lock first, so a count and its insert never interleave with another process's.
  s.Exec("BEGIN IMMEDIATE");
  try {
    work(s);
    s.Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(FDb.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::time_t TSqliteDatabase::Now() { return std::time(nullptr); }
