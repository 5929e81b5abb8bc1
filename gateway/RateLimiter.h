#pragma once
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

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

// Decides one more event for a key from the times of its events in the last
// day. An event dated after `now` (the clock was set back) counts as `now`, so
// a step of the clock blocks nobody for longer than the window.
TRateDecision DecideRate(const TRateLimit& limit, std::vector<std::time_t> times, std::time_t now);

// Keys a limit refused, each until its NextAllowed, as this process saw them.
// A gateway that opens its news server connection before the count is taken
// does not do so for these, so that a refused post costs the server nothing.
class THeldBack {
public:
  void Hold(const std::string& key, std::time_t until);
  bool Held(const std::string& key, std::time_t now) const;

private:
  mutable std::mutex FLock;
  std::unordered_map<std::string, std::time_t> FUntil;
  std::size_t FSweepAt = 64;  // past keys go when the map has doubled
};

// "The next post is possible at 2026-12-22 10:17 UTC, in 43 minutes." for a
// refusal: `what` names the event ("post", "sign-up").
std::string NextAllowedText(const TRateDecision& d, std::time_t now, const std::string& what);

// A client address as a key for the sign-up limit: an IPv4 address whole, an
// IPv6 one by its /64 network, since one host is given a whole /64.
std::string ClientAddressKey(const std::string& address);
