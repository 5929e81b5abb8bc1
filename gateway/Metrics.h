#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

// What the gateway counts for monitoring, written in the Prometheus text format.
class TMetrics {
public:
  void Request(const std::string& route, int status);
  void Post(const std::string& outcome);  // "posted", "already-posted", "refused", ...
  void NntpRoundTrip(double seconds);
  void RateLimited(const std::string& what);  // "sign-up", "post"
  std::string Text(std::size_t openConnections) const;

  // The route a path counts under; any other path is "other", so that
  // requests cannot make up labels without end.
  static std::string RouteOf(const std::string& path);

private:
  static constexpr std::array<double, 10> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};
  mutable std::mutex FLock;
  std::map<std::pair<std::string, int>, std::uint64_t> FRequests;
  std::map<std::string, std::uint64_t> FPosts, FRefusals;
  std::array<std::uint64_t, kBuckets.size()> FRoundTrips{};
  std::uint64_t FRoundTripCount = 0;
  double FRoundTripSum = 0;
};
