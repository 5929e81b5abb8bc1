#include "gateway/Metrics.h"

#include <cstdio>

namespace {
std::string Number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}
}  // namespace

std::string TMetrics::RouteOf(const std::string& path) {
  for (const char* known : {"/", "/rg_enter.xp", "/post.xp", "/article.xp", "/healthz", "/metrics"})
    if (path == known) return path;
  if (path.rfind("/article/", 0) == 0) return "/article/";
  return "other";
}

void TMetrics::Request(const std::string& route, int status) {
  std::lock_guard lock(FLock);
  ++FRequests[{route, status}];
}

void TMetrics::Post(const std::string& outcome) {
  std::lock_guard lock(FLock);
  ++FPosts[outcome];
}

void TMetrics::NntpRoundTrip(double seconds) {
  std::lock_guard lock(FLock);
  for (std::size_t i = 0; i < kBuckets.size(); ++i)
    if (seconds <= kBuckets[i]) ++FRoundTrips[i];
  ++FRoundTripCount;
  FRoundTripSum += seconds;
}

void TMetrics::RateLimited(const std::string& what) {
  std::lock_guard lock(FLock);
  ++FRefusals[what];
}

std::string TMetrics::Text(std::size_t openConnections) const {
  std::lock_guard lock(FLock);
  std::string t;
  t += "# HELP corvalen_http_requests_total HTTP requests answered, by route and status.\n"
       "# TYPE corvalen_http_requests_total counter\n";
  for (const auto& [key, n] : FRequests)
    t += "corvalen_http_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"} " +
         std::to_string(n) + "\n";
  t += "# HELP corvalen_posts_total Sends and previews, by outcome.\n# TYPE corvalen_posts_total counter\n";
  for (const auto& [outcome, n] : FPosts)
    t += "corvalen_posts_total{outcome=\"" + outcome + "\"} " + std::to_string(n) + "\n";
  t += "# HELP corvalen_nntp_round_trip_seconds One article's conversation with the news server.\n"
       "# TYPE corvalen_nntp_round_trip_seconds histogram\n";
  for (std::size_t i = 0; i < kBuckets.size(); ++i)
    t += "corvalen_nntp_round_trip_seconds_bucket{le=\"" + Number(kBuckets[i]) + "\"} " + std::to_string(FRoundTrips[i]) + "\n";
  t += "corvalen_nntp_round_trip_seconds_bucket{le=\"+Inf\"} " + std::to_string(FRoundTripCount) + "\n" +
       "corvalen_nntp_round_trip_seconds_sum " + Number(FRoundTripSum) + "\n" +
       "corvalen_nntp_round_trip_seconds_count " + std::to_string(FRoundTripCount) + "\n";
  t += "# HELP corvalen_open_connections HTTP connections open now.\n# TYPE corvalen_open_connections gauge\n"
       "corvalen_open_connections " + std::to_string(openConnections) + "\n";
  t += "# HELP corvalen_rate_limit_refusals_total Requests refused by a rate limit, by what was limited.\n"
       "# TYPE corvalen_rate_limit_refusals_total counter\n";
  for (const char* what : {"post", "sign-up"}) {
    const auto it = FRefusals.find(what);
    t += std::string("corvalen_rate_limit_refusals_total{limit=\"") + what + "\"} " +
         std::to_string(it == FRefusals.end() ? 0 : it->second) + "\n";
  }
  return t;
}
