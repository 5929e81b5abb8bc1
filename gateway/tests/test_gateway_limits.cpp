// How many posts one registration, and how many sign-ups one address, the
// gateway takes, on a clock the tests set.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/Nntp.h"
#include "gateway/RateLimiter.h"
#include "gateway/StateStore.h"
#include "gateway/tests/ScriptedNntp.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/Exceptions.h"

namespace fs = std::filesystem;

namespace {
// These tests check the limits on posts and sign-ups by moving a clock by hand, so that hours and
// days pass without waiting. The first test calls the address and wording helpers directly; the
// others run a gateway whose clock reads the fixture's FNow. A test signs up, sends numbered
// posts, sets FNow and compares the status and Retry-After with the time at which the oldest
// counted event leaves its window. The spool outlives Restart, so counts can be checked across
// gateways, and one test adds a scripted news server to count connections.
constexpr std::time_t kHour = 3600, kDay = 24 * kHour;
constexpr std::time_t kStart = 1798000000;  // 2026-12-23 04:26:40 UTC

TEST(RateLimiter, ClientAddressesAndTheNextTimeAsWords) {
  // IPv6 addresses are reduced to their first 64 bits, so hosts of one such network share a count.
  // An IPv4 address written in IPv6 form gets the same key as its plain form, and an empty address
  // still gets a key.
  const std::pair<const char*, const char*> keys[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"", "-"},
  };
  for (const auto& [address, key] : keys) EXPECT_EQ(ClientAddressKey(address), key) << address;

  // The current time is 0, so each number is also the wait in seconds. Minutes are rounded up: 61
  // seconds give 2 minutes, and 5430 seconds are 1 hour, 30 minutes and 30 seconds, said as 1 hour
  // and 31 minutes.
  const std::pair<std::time_t, const char*> texts[] = {
      {30, "at 1970-01-01 00:00:30 UTC, in 1 minute."},
      {61, "at 1970-01-01 00:01:01 UTC, in 2 minutes."},
      {3600, "in 1 hour."},
      {5430, "in 1 hour and 31 minutes."},
      {kDay, "at 1970-01-02 00:00:00 UTC, in 24 hours."},
  };
  for (const auto& [next, text] : texts) {
    const std::string said = NextAllowedText({false, false, 1, next}, 0, "post");
    EXPECT_EQ(said.rfind("The next post is possible at ", 0), 0u) << said;
    EXPECT_NE(said.find(text), std::string::npos) << said;
  }
}

class GatewayLimits : public ::testing::Test {
protected:
  void SetUp() override { Restart(); }

  // Called without arguments it goes back to the default post limit and no news server, so a test
  // with a limit of its own must pass it again. The clock is not reset.
  void Restart(TRateLimit limit = kDefaultPostLimit, std::optional<TNntpTarget> nntp = std::nullopt) {
    FGateway.reset();
    TGatewayOptions o;
    o.SpoolFolder = FDir.Path() + "/spool";
    o.PostLimit = limit;
    o.Nntp = nntp;
    o.Clock = [this] { return FNow.load(); };
    FGateway = std::make_unique<TGateway>(o);
    FClient = std::make_unique<httplib::Client>("127.0.0.1", FGateway->Start("127.0.0.1", 0));
  }

  httplib::Result SignUp() {
    return FClient->Post("/rg_enter.xp", "name=Ann&email=ann%40example.org", "application/x-www-form-urlencoded");
  }
  // Gives an empty string when the sign-up is refused or gets no answer, so callers check for that
  // instead of for a status.
  std::string Register() {
    auto r = SignUp();
    std::smatch m;
    const std::string cookie = r ? r->get_header_value("Set-Cookie") : "";
    return std::regex_search(cookie, m, std::regex("^CVREG=([0-9a-f]+);")) ? m[1].str() : std::string();
  }
  httplib::Result Send(const std::string& cookie, int n, bool preview = false) {
    return FClient->Post("/post.xp", {{"Cookie", "CVREG=" + cookie}}, PostBody({{"SUB", "Number " + std::to_string(n)}}, preview),
                         "application/x-www-form-urlencoded");
  }
  std::size_t Articles() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(FDir.Path() + "/spool")) n += e.path().extension() == ".msg";
    return n;
  }

  TTempDir FDir;
  // Atomic because the gateway's clock may be read on a server thread while the test sets it. It
  // is declared before FGateway and so destroyed after it, which keeps the clock valid as long as
  // the gateway exists.
  std::atomic<std::time_t> FNow{kStart};
  std::unique_ptr<TGateway> FGateway;
  std::unique_ptr<httplib::Client> FClient;
};

TEST_F(GatewayLimits, TheThirtyFirstSendInAnHourIsRefusedUntilTheHourHasPassed) {
  const std::string ann = Register(), bob = Register();
  ASSERT_FALSE(ann.empty());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(ann, i, true)->status, 200) << "a preview posts nothing and is not counted";
  for (int i = 1; i <= 30; ++i) {
    // Each send gets its own second, so the sends leave the window one at a time.
    FNow = kStart + i;
    auto r = Send(ann, i);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << i << r->body;
  }
  FNow = kStart + 600;
  auto r = Send(ann, 31);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  // The first counted send was at kStart + 1 and leaves the window at kStart + 3601. At kStart +
  // 600 that is 3001 seconds away.
  EXPECT_EQ(r->get_header_value("Retry-After"), "3001");
  EXPECT_NE(r->body.find("30 articles in the last hour"), std::string::npos) << r->body;
  EXPECT_NE(r->body.find(NextAllowedText({false, false, 30, kStart + 1 + kHour}, FNow, "post")), std::string::npos) << r->body;
  EXPECT_EQ(Articles(), 30u);
  EXPECT_EQ(Send(bob, 31)->status, 200) << "another registration has a count of its own";

  // One send has left and 29 still count, so there is room for exactly one more.
  FNow = kStart + 1 + kHour;
  EXPECT_EQ(Send(ann, 32)->status, 200);
  EXPECT_EQ(Send(ann, 33)->status, 429) << "only the hour's first send has left the window";
}

// The gateway opens its news server connection while it counts the post, but
// not for a registration it has just refused: a refused post costs the server
// one connection at most, until the limit lets the registration post again.
TEST_F(GatewayLimits, ARegistrationAtItsLimitMakesNoFurtherConnectionsToTheNewsServer) {
  // The four connections are Ann's first post, her first refusal, Bob's post and Ann's post an
  // hour later.
  TScriptedNntp server({.Connections = 4});
  TNntpTarget t = LoopbackNntp(server.Port());
  t.ReplyTimeoutMs = 5000;
  // One post an hour; the 0 sets no day limit.
  Restart({1, 0}, t);
  const std::string ann = Register(), bob = Register();
  ASSERT_FALSE(bob.empty());
  // Gives 0 when there was no answer at all, so a dropped connection fails the comparison instead
  // of dereferencing an empty result.
  const auto status = [&](const std::string& cookie, int n) {
    auto r = Send(cookie, n);
    return r ? r->status : 0;
  };
  EXPECT_EQ(status(ann, 1), 200);
  EXPECT_EQ(server.Accepted(), 1);
  EXPECT_EQ(status(ann, 2), 429);
  EXPECT_EQ(server.Accepted(), 2) << "the first refusal was opened before the count";
  // Once a refusal is known, these three posts are turned away before a connection is opened, so
  // the count stays at 2.
  for (int i = 3; i < 6; ++i) EXPECT_EQ(status(ann, i), 429);
  EXPECT_EQ(status(bob, 6), 200);
  EXPECT_EQ(server.Accepted(), 3) << "only the other registration's post reached the server";
  // Exactly one hour after the first send is already enough; the window does not include its far
  // edge.
  FNow = kStart + kHour;
  EXPECT_EQ(status(ann, 7), 200) << "the hour is over";
  ASSERT_EQ(server.Accepted(), 4);
  server.Finish();
  const std::vector<std::string> refused = {"MODE READER", "QUIT"};
  const auto& said = server.Commands();
  // The three accepted posts take three commands each and the refused one two, which makes 11. The
  // refused connection is the second, so its commands are at positions 3 and 4.
  ASSERT_EQ(said.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(said.begin() + 3, said.begin() + 5), refused) << "the refused post was never offered";
}

TEST_F(GatewayLimits, SendsAtOnceFromOneRegistrationGetNoMoreThanTheLimit) {
  const std::string ann = Register();
  std::atomic<int> next{0}, posted{0}, refused{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", FGateway->Port());
      // The threads share one counter, so each number from 0 to 39 is sent exactly once, whichever
      // thread takes it.
      for (int i = next++; i < 40; i = next++) {
        auto r = client.Post("/post.xp", {{"Cookie", "CVREG=" + ann}}, PostBody({{"SUB", "At once " + std::to_string(i)}}),
                             "application/x-www-form-urlencoded");
        if (r && r->status == 200) ++posted;
        if (r && r->status == 429) ++refused;
      }
    });
  for (auto& t : clients) t.join();
  // Together the two counts must be 40, so a send that failed in some other way would show up too.
  EXPECT_EQ(posted, 30);
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(Articles(), 30u);
}

TEST_F(GatewayLimits, TheDayLimitHoldsAcrossHoursAndRestarts) {
  Restart({30, 40});
  const std::string ann = Register();
  for (int i = 0; i < 40; ++i) {
    // i / 30 is a whole-number division: i = 29 gives kStart + 29, and i = 30 gives kStart + 3600
    // + 30. Neither hour gets more than 30, so only the day limit can be reached.
    FNow = kStart + (i / 30) * kHour + i;  // thirty in the first hour, ten in the second
    ASSERT_EQ(Send(ann, i)->status, 200) << i;
  }
  // Five hours in, no send lies within the last hour, so the refusal must come from the day limit,
  // counted by a gateway that took none of these sends itself.
  FNow = kStart + 5 * kHour;
  Restart({30, 40});
  auto r = Send(ann, 40);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_NE(r->body.find("40 articles in the last day"), std::string::npos) << r->body;
  // The oldest send was at kStart, so the wait is 86400 - 18000 = 68400 seconds.
  EXPECT_EQ(r->get_header_value("Retry-After"), std::to_string(kDay - 5 * kHour));
  FNow = kStart + kDay;
  EXPECT_EQ(Send(ann, 41)->status, 200);
}

TEST_F(GatewayLimits, OneAddressSignsUpAFewTimesAnHour) {
  for (int i = 0; i < kDefaultSignUpsPerHour; ++i) ASSERT_FALSE(Register().empty()) << i;
  // All the sign-ups were made at kStart, so this is the last second in which they still count.
  FNow = kStart + kHour - 1;
  auto r = SignUp();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_FALSE(r->has_header("Set-Cookie"));
  EXPECT_NE(r->body.find("The next sign-up is possible at"), std::string::npos) << r->body;
  // The store is opened directly to show that the refused sign-up left no registration behind.
  EXPECT_EQ(OpenStateStore("", FDir.Path() + "/spool")->ListRegistrations().size(),
            static_cast<std::size_t>(kDefaultSignUpsPerHour));
  Restart();
  EXPECT_EQ(SignUp()->status, 429) << "a restart forgot the sign-ups";
  FNow = kStart + kHour;
  EXPECT_FALSE(Register().empty());
}

// The clock stepped back a day and forward a day: the events it left "in the
// future" count as now, so nobody waits longer than the hour.
TEST_F(GatewayLimits, AStepOfTheClockBlocksNobodyForLongerThanTheWindow) {
  Restart({3, 0});
  const std::string ann = Register(), bob = Register();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Send(ann, i)->status, 200);
  // Ann's three sends now lie a day ahead. Taken at face value, they would block her for 86400 +
  // 3600 = 90000 seconds; counted as now, they give the 3600 expected below.
  FNow = kStart - kDay;
  auto r = Send(ann, 3);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(r->get_header_value("Retry-After"), std::to_string(kHour));
  FNow = kStart - kDay + kHour;
  EXPECT_EQ(Send(ann, 4)->status, 200) << "blocked for longer than the hour";
  EXPECT_EQ(Send(bob, 1)->status, 200);
  // After the jump forward, the sends made before it are all more than an hour old, so Ann has her
  // full three again and the fourth is refused.
  FNow = kStart + kDay;
  for (int i = 5; i < 8; ++i) EXPECT_EQ(Send(ann, i)->status, 200) << "the day-old events still count, " << i;
  EXPECT_EQ(Send(ann, 8)->status, 429);
}
}  // namespace
