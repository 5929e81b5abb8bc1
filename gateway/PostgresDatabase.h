#pragma once
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/SqlDatabase.h"

struct pg_conn;

// A PostgreSQL server shared by several gateways: a few connections, each
// used by one request at a time. The password comes from libpq's own
// sources (PGPASSWORD, PGPASSFILE or ~/.pgpass), never from the URL.
class TPostgresDatabase : public TSqlDatabase {
public:
  // Throws EStoreError when the URL holds a password or no connection can be made.
  explicit TPostgresDatabase(std::string url, std::size_t connections = 8);
  ~TPostgresDatabase() override;
  TPostgresDatabase(const TPostgresDatabase&) = delete;
  TPostgresDatabase& operator=(const TPostgresDatabase&) = delete;

  void Run(bool transaction, const std::function<void(TSqlSession&)>& work) override;
  std::time_t Now() override;

  // Throws EStoreError when `url` is no connection URL or names a password.
  static void CheckUrl(const std::string& url);

private:
  struct TCloser {
    void operator()(pg_conn* c) const;
  };
  using TConnection = std::unique_ptr<pg_conn, TCloser>;
  TConnection Connect() const;
  TConnection Borrow();
  void Return(TConnection c);

  std::time_t ServerNow();

  std::string FUrl;
  // The server's clock as an offset from this machine's, read again now and then.
  std::atomic<std::time_t> FClockOffset{0}, FNextClockRead{0};
  std::size_t FMax;
  std::size_t FOpen = 0;
  std::vector<TConnection> FIdle;
  std::mutex FLock;
  std::condition_variable FFreed;
};
