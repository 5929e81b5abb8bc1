#pragma once
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// How many events one key may have in any hour and in any day; 0: no limit.
struct TRateLimit {
  int PerHour = 0;
  int PerDay = 0;
};

inline constexpr TRateLimit kDefaultPostLimit{30, 100};  // per registration
inline constexpr int kDefaultSignUpsPerHour = 5;           // per client address

// What Take decided. When refused, NextAllowed is the first second at which
// the same key is taken again, and Daily says which limit was reached.
struct TRateDecision {
  bool Allowed = true;
  bool Daily = false;
  int Limit = 0;
  std::time_t NextAllowed = 0;
};

// Counts events per key over sliding windows of an hour and a day. With a
// file, every event taken is appended and flushed to it before Take returns,
// so a restart keeps the counts; a torn last line from a crash is skipped,
// and the file is rewritten whole (old events dropped) at start and as it grows.
class TRateLimiter {
public:
  explicit TRateLimiter(TRateLimit limit, std::string file = {}, std::time_t now = std::time(nullptr));

  // Counts an event for `key` (no white space) at `now`, or refuses it.
  // Throws EOSError when the event cannot be recorded; nothing is counted then.
  TRateDecision Take(const std::string& key, std::time_t now);

  const TRateLimit& Limit() const { return FLimit; }

private:
  void Drop(std::time_t now);
  void Compact();
  void Append(const std::string& line);

  TRateLimit FLimit;
  std::string FFile;
  std::mutex FLock;
  std::map<std::string, std::deque<std::time_t>> FEvents;  // each key's, oldest first
  std::size_t FKept = 0;                                   // events in FEvents
  std::size_t FFileLines = 0;                              // lines in the file
  std::time_t FNextSweep;                                  // when all keys drop what is old
};

// "The next post is possible at 2026-12-22 10:17 UTC, in 43 minutes." for a
// refusal: `what` names the event ("post", "sign-up").
std::string NextAllowedText(const TRateDecision& d, std::time_t now, const std::string& what);

// A client address as a key for the sign-up limit: an IPv4 address whole, an
// IPv6 one by its /64 network, since one host is given a whole /64.
std::string ClientAddressKey(const std::string& address);
