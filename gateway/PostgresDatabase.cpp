#include "gateway/PostgresDatabase.h"

#include <libpq-fe.h>

#include "gateway/StateStore.h"

namespace {
// Parameter types as the server knows them, so no statement leaves it to guess.
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr std::time_t kClockReadSeconds = 60;

struct TResultCloser {
  void operator()(PGresult* r) const { PQclear(r); }
};
using TResult = std::unique_ptr<PGresult, TResultCloser>;

std::string ErrorOf(const PGconn* c) {
  std::string e = PQerrorMessage(c);
  while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
  return e;
}

class TPostgresSession : public TSqlSession {
public:
  explicit TPostgresSession(PGconn* c) : FConn(c) {}

  TSqlRows Query(const char* sql, const std::vector<TSqlValue>& params) override {
    std::vector<std::string> texts;
    std::vector<Oid> types;
    texts.reserve(params.size());
    for (const auto& p : params) {
      if (const auto* i = std::get_if<std::int64_t>(&p)) {
        texts.push_back(std::to_string(*i));
        types.push_back(kInt8Oid);
      } else {
        texts.push_back(std::get<std::string>(p));
        types.push_back(kTextOid);
      }
    }
    std::vector<const char*> values;
    for (const auto& t : texts) values.push_back(t.c_str());
    TResult r(PQexecParams(FConn, sql, static_cast<int>(params.size()), types.data(), values.data(), nullptr, nullptr, 0));
    const auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw EStoreError("The gateway's database refused a statement: " + ErrorOf(FConn));
    TSqlRows rows(static_cast<std::size_t>(PQntuples(r.get())));
    for (int i = 0; i < PQntuples(r.get()); ++i)
      for (int c = 0; c < PQnfields(r.get()); ++c)
        rows[static_cast<std::size_t>(i)].emplace_back(PQgetvalue(r.get(), i, c),
                                                       static_cast<std::size_t>(PQgetlength(r.get(), i, c)));
    return rows;
  }

private:
  PGconn* FConn;
};
}  // namespace

void TPostgresDatabase::TCloser::operator()(pg_conn* c) const { PQfinish(c); }

void TPostgresDatabase::CheckUrl(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    const std::string why = error ? error : "out of memory";
    PQfreemem(error);
    throw EStoreError("--database is not a PostgreSQL URL: " + why);
  }
  bool password = false;
  for (const PQconninfoOption* o = options; o->keyword; ++o)
    if (std::string_view(o->keyword) == "password" && o->val && *o->val) password = true;
  PQconninfoFree(options);
  // A command line is seen by every user of the machine.
  if (password)
    throw EStoreError("--database must not hold the password; give it in PGPASSWORD or a password file (PGPASSFILE)");
}

TPostgresDatabase::TPostgresDatabase(std::string url, std::size_t connections)
    : FUrl(std::move(url)), FMax(connections) {
  CheckUrl(FUrl);
  ++FOpen;
  Return(Connect());
}

TPostgresDatabase::~TPostgresDatabase() = default;

TPostgresDatabase::TConnection TPostgresDatabase::Connect() const {
  TConnection c(PQconnectdb(FUrl.c_str()));
  if (!c) throw EStoreError("Cannot connect to the database: out of memory");
  if (PQstatus(c.get()) != CONNECTION_OK) throw EStoreError("Cannot connect to the database: " + ErrorOf(c.get()));
  // The server's notices ("already exists, skipping") are no failures and no news for the log.
  PQsetNoticeProcessor(c.get(), [](void*, const char*) {}, nullptr);
  // As the SQLite store: a commit is the server's once it returns, so no crash
  // of a gateway loses it; the server's flush to disk follows within a moment
  // rather than inside every post.
  TResult set(PQexec(c.get(), "SET synchronous_commit = off"));
  if (!set || PQresultStatus(set.get()) != PGRES_COMMAND_OK)
    throw EStoreError("Cannot set up the database connection: " + ErrorOf(c.get()));
  return c;
}

TPostgresDatabase::TConnection TPostgresDatabase::Borrow() {
  std::unique_lock lock(FLock);
  FFreed.wait(lock, [&] { return !FIdle.empty() || FOpen < FMax; });
  if (!FIdle.empty()) {
    TConnection c = std::move(FIdle.back());
    FIdle.pop_back();
    return c;
  }
  ++FOpen;
  lock.unlock();
  try {
    return Connect();
  } catch (...) {
    lock.lock();
    --FOpen;
    FFreed.notify_one();
    throw;
  }
}

void TPostgresDatabase::Return(TConnection c) {
  std::lock_guard lock(FLock);
  // A connection the server dropped is not handed out again; the next borrower makes a new one.
  if (c && PQstatus(c.get()) == CONNECTION_OK && PQtransactionStatus(c.get()) == PQTRANS_IDLE) FIdle.push_back(std::move(c));
  else --FOpen;
  FFreed.notify_one();
}

void TPostgresDatabase::Run(bool transaction, const std::function<void(TSqlSession&)>& work) {
  TConnection c = Borrow();
  TPostgresSession s(c.get());
  try {
    if (transaction) s.Query("BEGIN", {});
    work(s);
    if (transaction) s.Query("COMMIT", {});
  } catch (...) {
    if (transaction && PQstatus(c.get()) == CONNECTION_OK) TResult(PQexec(c.get(), "ROLLBACK"));
    Return(std::move(c));
    throw;
  }
  Return(std::move(c));
}

// Every gateway counts on the server's clock; asking it for each post would
// cost a round trip, so the offset to the local clock is kept for a minute.
std::time_t TPostgresDatabase::Now() {
  const std::time_t local = std::time(nullptr);
  if (local >= FNextClockRead.load() || local < FNextClockRead.load() - 2 * kClockReadSeconds) {
    FClockOffset = ServerNow() - local;
    FNextClockRead = local + kClockReadSeconds;
  }
  return local + FClockOffset.load();
}

std::time_t TPostgresDatabase::ServerNow() {
  TSqlRows rows;
  Run(false, [&](TSqlSession& s) { rows = s.Query("SELECT CAST(EXTRACT(EPOCH FROM now()) AS BIGINT)", {}); });
  return static_cast<std::time_t>(SqlInt(rows.at(0).at(0)));
}
