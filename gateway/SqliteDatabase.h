#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "gateway/SqlDatabase.h"

struct sqlite3;

// The embedded store: one file (mode 0600) in write-ahead-log mode. One
// connection serves the process; other processes on the same file wait
// their turn for writing.
class TSqliteDatabase : public TSqlDatabase {
public:
  explicit TSqliteDatabase(const std::string& file);  // throws EStoreError
  ~TSqliteDatabase() override;
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  void Run(bool transaction, const std::function<void(TSqlSession&)>& work) override;
  std::time_t Now() override;

private:
  struct TCloser {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, TCloser> FDb;
  std::mutex FLock;
};
