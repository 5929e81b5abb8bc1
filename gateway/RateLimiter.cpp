#include "gateway/RateLimiter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "support/core/AtomicFile.h"
#include "support/core/Exceptions.h"
#include "support/core/Fd.h"

namespace {
constexpr std::time_t kHour = 60 * 60;
constexpr std::time_t kDay = 24 * kHour;
// The file is rewritten once it holds this many lines more than twice the
// events still counted.
constexpr std::size_t kCompactSlack = 1000;

bool ParseLine(const std::string& line, std::time_t& when, std::string& key) {
  const auto space = line.find(' ');
  if (space == std::string::npos || space == 0 || space > 18 || space + 1 >= line.size()) return false;
  if (line.find_first_not_of("0123456789") != space) return false;
  if (line.find_first_of(" \t\r", space + 1) != std::string::npos) return false;
  when = static_cast<std::time_t>(std::stoll(line.substr(0, space)));
  key = line.substr(space + 1);
  return true;
}

std::string Plural(long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); }
}  // namespace

TRateLimiter::TRateLimiter(TRateLimit limit, std::string file, std::time_t now)
    : FLimit(limit), FFile(std::move(file)), FNextSweep(now + kHour) {
  if (FFile.empty()) return;
  std::ifstream in(FFile);
  std::string line, key;
  std::time_t when = 0;
  while (std::getline(in, line)) {
    ++FFileLines;
    if (!ParseLine(line, when, key) || when <= now - kDay) continue;
    FEvents[key].push_back(when);
    ++FKept;
  }
  for (auto& [k, ev] : FEvents) std::sort(ev.begin(), ev.end());
  if (FFileLines != FKept) Compact();
}

void TRateLimiter::Drop(std::time_t now) {
  for (auto it = FEvents.begin(); it != FEvents.end();) {
    auto& ev = it->second;
    while (!ev.empty() && ev.front() <= now - kDay) {
      ev.pop_front();
      --FKept;
    }
    it = ev.empty() ? FEvents.erase(it) : std::next(it);
  }
}

// Failing here loses nothing: the appended file still holds every event.
void TRateLimiter::Compact() {
  std::string text;
  for (const auto& [key, ev] : FEvents)
    for (const std::time_t t : ev) text += std::to_string(t) + " " + key + "\n";
  if (WriteFileAtomically(FFile, text, 0600)) FFileLines = FKept;
}

void TRateLimiter::Append(const std::string& line) {
  TFd fd(::open(FFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) throw EOSError("Cannot record the count in " + FFile + ": " + std::strerror(errno));
  const bool ok = ::write(fd.Get(), line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd.Get()) == 0;
  if (!ok || ::close(fd.Release()) != 0) throw EOSError("Cannot record the count in " + FFile + ": " + std::strerror(errno));
  ++FFileLines;
}

TRateDecision TRateLimiter::Take(const std::string& key, std::time_t now) {
  TRateDecision d;
  if (FLimit.PerHour <= 0 && FLimit.PerDay <= 0) return d;
  std::lock_guard lock(FLock);
  auto& ev = FEvents[key];
  while (!ev.empty() && ev.front() <= now - kDay) {
    ev.pop_front();
    --FKept;
  }
  const auto size = static_cast<long>(ev.size());
  const long inHour = std::distance(std::upper_bound(ev.begin(), ev.end(), now - kHour), ev.end());
  // Both limits may be reached; the later time is the one that lets an event through.
  auto refuse = [&](bool daily, int limit, std::time_t window) {
    const std::time_t next = ev[static_cast<std::size_t>(size - limit)] + window;
    if (d.Allowed || next > d.NextAllowed) d = {false, daily, limit, next};
  };
  if (FLimit.PerDay > 0 && size >= FLimit.PerDay) refuse(true, FLimit.PerDay, kDay);
  if (FLimit.PerHour > 0 && inHour >= FLimit.PerHour) refuse(false, FLimit.PerHour, kHour);
  if (!d.Allowed) return d;
  try {
    if (!FFile.empty()) Append(std::to_string(now) + " " + key + "\n");
  } catch (...) {
    if (ev.empty()) FEvents.erase(key);
    throw;
  }
  ev.insert(std::upper_bound(ev.begin(), ev.end(), now), now);
  ++FKept;
  // Keys that are not seen again would keep their old events for ever.
  if (now >= FNextSweep) {
    Drop(now);
    FNextSweep = now + kHour;
  }
  if (!FFile.empty() && FFileLines > 2 * FKept + kCompactSlack) Compact();
  return d;
}

std::string NextAllowedText(const TRateDecision& d, std::time_t now, const std::string& what) {
  std::tm tm{};
  gmtime_r(&d.NextAllowed, &tm);
  char at[32];
  std::strftime(at, sizeof at, "%Y-%m-%d %H:%M:%S", &tm);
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
  std::fill(std::begin(a.s6_addr) + 8, std::end(a.s6_addr), 0);
  char v6[INET6_ADDRSTRLEN];
  return ::inet_ntop(AF_INET6, &a, v6, sizeof v6) ? std::string(v6) + "/64" : address;
}
