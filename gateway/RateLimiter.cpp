/*
 * Judges one more event from the times of earlier ones, words a refusal for the user, and turns
 * client addresses into keys. DecideRate holds no state: the caller supplies the times. Only
 * THeldBack keeps any, under its own lock.
 */
#include "gateway/RateLimiter.h"
#include "gateway/UtcTime.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {
constexpr std::time_t kHour = 60 * 60;
constexpr std::time_t kDay = 24 * kHour;
std::string Plural(long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); }
}  // namespace

void THeldBack::Hold(const std::string& key, std::time_t until) {
  std::lock_guard lock(FLock);
  FUntil[key] = until;
  if (FUntil.size() < FSweepAt) return;
  // A refusal ends within a day, so a day before this one's end is past.
  std::erase_if(FUntil, [&](const auto& e) { return e.second <= until - kDay; });
  // With 100 keys left the next sweep waits for 200, so its cost is spread over many calls.
  FSweepAt = std::max<std::size_t>(64, 2 * FUntil.size());
}

bool THeldBack::Held(const std::string& key, std::time_t now) const {
  std::lock_guard lock(FLock);
  const auto it = FUntil.find(key);
  return it != FUntil.end() && it->second > now;
}

TRateDecision DecideRate(const TRateLimit& limit, std::vector<std::time_t> times, std::time_t now) {
  TRateDecision d;
  for (auto& t : times) t = std::min(t, now);
  std::erase_if(times, [&](std::time_t t) { return t <= now - kDay; });
  std::sort(times.begin(), times.end());
  const auto size = static_cast<long>(times.size());
  // An event exactly one hour old no longer counts.
  const long inHour = std::distance(std::upper_bound(times.begin(), times.end(), now - kHour), times.end());
  // Both limits may be reached; the later time is the one that lets an event through.
  auto refuse = [&](bool daily, int max, std::time_t window) {
    // The oldest of the last `max` events must leave the window first. With a limit of 3 an hour
    // and events at 10:00, 10:10, 10:20 and 10:30, index 1 gives 11:10.
    const std::time_t next = times[static_cast<std::size_t>(size - max)] + window;
    if (d.Allowed || next > d.NextAllowed) d = {false, daily, max, next};
  };
  if (limit.PerDay > 0 && size >= limit.PerDay) refuse(true, limit.PerDay, kDay);
  if (limit.PerHour > 0 && inHour >= limit.PerHour) refuse(false, limit.PerHour, kHour);
  return d;
}

std::string NextAllowedText(const TRateDecision& d, std::time_t now, const std::string& what) {
  const std::string at = FormatUtc(d.NextAllowed, "%Y-%m-%d %H:%M:%S");
  // Rounded up, so 61 seconds read as 2 minutes, and never below 1.
  const long minutes = std::max<long>(1, (d.NextAllowed - now + 59) / 60);
  const std::string in = minutes < 60 ? Plural(minutes, "minute")
                                      : Plural(minutes / 60, "hour") +
                                            (minutes % 60 ? " and " + Plural(minutes % 60, "minute") : std::string());
  return "The next " + what + " is possible at " + at + " UTC, in " + in + ".";
}

std::string ClientAddressKey(const std::string& address) {
  in6_addr a{};
  if (address.find(':') == std::string::npos || ::inet_pton(AF_INET6, address.c_str(), &a) != 1)
    return address.empty() ? "-" : address;
  if (IN6_IS_ADDR_V4MAPPED(&a)) {
    char v4[INET_ADDRSTRLEN];
    return ::inet_ntop(AF_INET, &a.s6_addr[12], v4, sizeof v4) ? v4 : address;
  }
  // Clearing the lower 64 bits turns 2001:db8:1:2:3:4:5:6 into 2001:db8:1:2::/64.
  std::fill(std::begin(a.s6_addr) + 8, std::end(a.s6_addr), 0);
  char v6[INET6_ADDRSTRLEN];
  return ::inet_ntop(AF_INET6, &a, v6, sizeof v6) ? std::string(v6) + "/64" : address;
}
