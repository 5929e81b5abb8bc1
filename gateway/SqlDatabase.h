#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <variant>
#include <vector>

// A statement's parameter: always bound, never pasted into the SQL text.
using TSqlValue = std::variant<std::int64_t, std::string>;
using TSqlRows = std::vector<std::vector<std::string>>;  // NULL reads as empty

// One connection for the length of a unit of work. The SQL is written once
// for both databases, parameters as $1, $2, ...
class TSqlSession {
public:
  virtual ~TSqlSession() = default;
  virtual TSqlRows Query(const char* sql, const std::vector<TSqlValue>& params = {}) = 0;
};

// SQLite or PostgreSQL under the same SQL. Throws EStoreError.
class TSqlDatabase {
public:
  virtual ~TSqlDatabase() = default;
  // Runs `work` on a connection; with `transaction`, inside one write
  // transaction that commits when it returns and rolls back when it throws.
  virtual void Run(bool transaction, const std::function<void(TSqlSession&)>& work) = 0;
  // The database's own clock.
  virtual std::time_t Now() = 0;
};

inline std::int64_t SqlInt(const std::string& text) { return text.empty() ? 0 : std::stoll(text); }
