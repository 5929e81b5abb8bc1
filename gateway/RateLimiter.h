#pragma once
#include <ctime>
#include <string>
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

// "The next post is possible at 2026-12-22 10:17 UTC, in 43 minutes." for a
// refusal: `what` names the event ("post", "sign-up").
std::string NextAllowedText(const TRateDecision& d, std::time_t now, const std::string& what);

// A client address as a key for the sign-up limit: an IPv4 address whole, an
// IPv6 one by its /64 network, since one host is given a whole /64.
std::string ClientAddressKey(const std::string& address);
