// The state store on both of its databases: SQLite in a temporary folder and
// a private PostgreSQL 15.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gateway/Gateway.h"
#include "gateway/PostgresDatabase.h"
#include "gateway/StateStore.h"
#include "gateway/tests/PostgresServer.h"
#include "tests/kit/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr std::time_t kHour = 3600, kDay = 24 * kHour;
constexpr std::time_t kStart = 1798000000;  // 2026-12-23 04:26:40 UTC

TPostgresServer& Postgres() {
  static TPostgresServer server;
  return server;
}

std::string PostgresProblem() {
  static const std::string why = Postgres().Start();
  return why;
}

class StateStore : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    if (IsPostgres()) {
      if (const std::string why = PostgresProblem(); !why.empty()) GTEST_SKIP() << why;
      static int n = 0;
      const std::string db = "store" + std::to_string(::getpid()) + "_" + std::to_string(++n);
      ASSERT_EQ(Postgres().CreateDatabase(db), "");
      FDatabase = Postgres().Url(db);
    }
  }
  bool IsPostgres() const { return std::string(GetParam()) == "postgresql"; }
  std::unique_ptr<TStateStore> Open(std::function<std::time_t()> clock = {}) {
    return OpenStateStore(FDatabase, FDir.Path() + "/spool", std::move(clock));
  }

  TTempDir FDir;
  std::string FDatabase;  // empty: SQLite
};

TEST_P(StateStore, RegistrationsExpireUnusedCanBeRevokedAndKeepTheSignUp) {
  auto store = Open();
  const std::string ann(64, 'a'), bob = "ab" + std::string(62, '0'), cid = "c1" + std::string(62, '0');
  store->AddRegistration(ann, "Ann Example", "ann@example.org", kStart, kStart + 10 * kDay);
  store->AddRegistration(bob, "Bob", "bob@example.org", kStart, kStart + 10 * kDay);
  store->AddRegistration(cid, "Cid", "cid@example.org", kStart, kStart + kDay);
  EXPECT_FALSE(store->UseRegistration(std::string(64, 'f'), kStart, kStart + kDay));
  // Use moves the expiry on; without use it ends.
  EXPECT_TRUE(store->UseRegistration(ann, kStart + 9 * kDay, kStart + 19 * kDay));
  EXPECT_TRUE(store->UseRegistration(ann, kStart + 18 * kDay, kStart + 28 * kDay));
  EXPECT_FALSE(store->UseRegistration(bob, kStart + 10 * kDay, kStart + 20 * kDay)) << "an expired registration posts";

  const TRevokeResult both = store->Revoke("a", kStart);
  EXPECT_FALSE(both.Revoked) << "a prefix of two revoked one of them";
  EXPECT_EQ(both.Matches.size(), 2u);
  EXPECT_TRUE(store->Revoke("%", kStart).Matches.empty()) << "a wildcard reached the pattern";
  EXPECT_TRUE(store->Revoke("aaaa", kStart + 18 * kDay).Revoked);
  EXPECT_FALSE(store->UseRegistration(ann, kStart + 18 * kDay, kStart + 28 * kDay)) << "a revoked registration posts";

  const auto list = store->ListRegistrations();
  ASSERT_EQ(list.size(), 3u);
  const auto& a = *std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.CookieHash == ann; });
  EXPECT_EQ(a.Name, "Ann Example");
  EXPECT_EQ(a.Email, "ann@example.org");
  EXPECT_EQ(a.LastUsed, kStart + 18 * kDay);
  EXPECT_EQ(a.Revoked, kStart + 18 * kDay);

  const TPruneResult p = store->Prune(kStart + 11 * kDay, true, ResendWindowSeconds);
  EXPECT_EQ(p.Registrations, 2) << "bob and cid expired";
  EXPECT_EQ(store->ListRegistrations().size(), 1u);
}

TEST_P(StateStore, LimitsCountOverASlidingHourAndDayAndFutureEventsCountAsNow) {
  auto store = Open();
  struct Step {
    std::time_t At;
    bool Allowed;
    std::time_t Next;  // when refused
    bool Daily;
  };
  // Three an hour, five a day.
  const Step steps[] = {
      {0, true, 0, false},         {10, true, 0, false},        {20, true, 0, false},
      {30, false, 3600, false},    {3599, false, 3600, false},  // the first one leaves the hour at 3600
      {3600, true, 0, false},      {3601, false, 3610, false},  // now the one at 10 is the oldest of three
      {3610, true, 0, false},      {7300, false, kDay, true},   // five in the day, though none in the hour
      {kDay - 1, false, kDay, true}, {kDay, true, 0, false},
  };
  for (const Step& s : steps) {
    const TRateDecision d = store->TakeEvent("post", "a", {3, 5}, kStart + s.At);
    EXPECT_EQ(d.Allowed, s.Allowed) << s.At;
    if (s.Allowed || d.Allowed) continue;
    EXPECT_EQ(d.NextAllowed, kStart + s.Next) << s.At;
    EXPECT_EQ(d.Daily, s.Daily) << s.At;
    EXPECT_EQ(d.Limit, s.Daily ? 5 : 3) << s.At;
  }
  EXPECT_TRUE(store->TakeEvent("post", "b", {3, 5}, kStart + 30).Allowed) << "each key counts on its own";
  EXPECT_TRUE(store->TakeEvent("signup", "a", {3, 5}, kStart + 30).Allowed) << "each kind counts on its own";
  EXPECT_TRUE(store->TakeEvent("post", "a", {0, 0}, kStart + 30).Allowed);

  // The clock set back a day: the three events of "tomorrow" hold the key for one hour, not 25.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store->TakeEvent("post", "c", {3, 0}, kStart + i).Allowed);
  const TRateDecision back = store->TakeEvent("post", "c", {3, 0}, kStart - kDay);
  EXPECT_FALSE(back.Allowed);
  EXPECT_EQ(back.NextAllowed, kStart - kDay + kHour);
  EXPECT_TRUE(store->TakeEvent("post", "c", {3, 0}, kStart - kDay + kHour).Allowed);
}

TEST_P(StateStore, AFormKeyKeepsItsFirstMessageIdForTheWindowAndSurvivesAReopen) {
  {
    auto store = Open();
    EXPECT_EQ(store->ResendMessageId("k", "<one@x>", kStart, 900), "<one@x>");
    EXPECT_EQ(store->ResendMessageId("other", "<two@x>", kStart, 900), "<two@x>");
  }
  auto store = Open();
  EXPECT_EQ(store->ResendMessageId("k", "<three@x>", kStart + 899, 900), "<one@x>") << "lost in the reopen";
  EXPECT_EQ(store->ResendMessageId("k", "<four@x>", kStart + 900, 900), "<four@x>") << "kept past the window";
  // Made "in the future": it counts from now, and ends a window later.
  EXPECT_EQ(store->ResendMessageId("k", "<five@x>", kStart - kDay, 900), "<four@x>");
  EXPECT_EQ(store->ResendMessageId("k", "<six@x>", kStart - kDay + 900, 900), "<six@x>");
  EXPECT_EQ(store->Prune(kStart + 2000, false, 900).ResendKeys, 2);
  EXPECT_EQ(store->ResendMessageId("other", "<seven@x>", kStart + 2000, 900), "<seven@x>");
}

// Two stores on one database stand for two gateways; 40 sends at once get exactly the limit.
TEST_P(StateStore, SimultaneousSendsFromTwoStoresGetExactlyTheLimit) {
  auto one = Open(), two = Open();
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 40; ++i)
    threads.emplace_back([&, i] {
      TStateStore& s = i % 2 ? *one : *two;
      if (s.TakeEvent("post", "reg", {30, 0}, kStart, "<" + std::to_string(i) + "@x>").Allowed) ++taken;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), 30);
}

TEST_P(StateStore, AnOlderGatewaysFilesAreReadInOnce) {
  const std::string spool = FDir.Path() + "/spool";
  fs::create_directories(spool);
  const std::string ann(64, 'a');
  std::ofstream(spool + "/registrations") << ann << "\nnot a hash\n" << std::string(64, 'b') << "\n";
  // Two recent counts, one too old and a torn line from a crash.
  std::ofstream(spool + "/post-counts") << kStart - 10 << " " << ann << "\n"
                                        << kStart - 5 << " " << ann << "\n"
                                        << kStart - 2 * kDay << " " << ann << "\n"
                                        << kStart;
  for (int run = 0; run < 2; ++run) {
    auto store = Open();
    store->ImportSpoolFiles(spool, kStart, kStart + 365 * kDay);
    EXPECT_EQ(store->ListRegistrations().size(), 2u) << run;
    EXPECT_TRUE(store->UseRegistration(ann, kStart, kStart + 365 * kDay));
    // A crash between the commit and the rename: the next start must not read the file again.
    if (run == 0) fs::rename(spool + "/post-counts.imported", spool + "/post-counts");
  }
  EXPECT_FALSE(fs::exists(spool + "/registrations"));
  EXPECT_TRUE(fs::exists(spool + "/registrations.imported"));
  auto store = Open();
  EXPECT_TRUE(store->TakeEvent("post", ann, {3, 0}, kStart).Allowed);
  EXPECT_FALSE(store->TakeEvent("post", ann, {3, 0}, kStart).Allowed) << "the counts were lost or read twice";
}

INSTANTIATE_TEST_SUITE_P(Databases, StateStore, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST(StateStoreSqlite, TheFileIsTheGatewaysAloneAndInWriteAheadMode) {
  TTempDir dir;
  OpenStateStore("", dir.Path())->AddRegistration(std::string(64, 'a'), "", "", kStart, kStart + 1);
  const std::string file = dir.Path() + "/" + SqliteStoreName;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(file, std::ios::binary);
  char header[20] = {};
  in.read(header, sizeof header);
  EXPECT_EQ(header[18], 2) << "not in WAL mode";
}

TEST(StateStorePostgres, APasswordComesFromTheEnvironmentOrAFileNeverTheUrl) {
  EXPECT_THROW(TPostgresDatabase::CheckUrl("postgresql://gw:secret@db.example.org/corvalen"), EStoreError);
  EXPECT_THROW(TPostgresDatabase::CheckUrl("postgresql://db.example.org/corvalen?password=secret"), EStoreError);
  EXPECT_NO_THROW(TPostgresDatabase::CheckUrl("postgresql://gw@db.example.org/corvalen?sslmode=verify-full"));
  if (const std::string why = PostgresProblem(); !why.empty()) GTEST_SKIP() << why;
  const std::string url = Postgres().Url("postgres");
  const std::string passfile = std::getenv("PGPASSFILE");
  TTempDir dir;
  ::unsetenv("PGPASSFILE");
  ::setenv("PGPASSFILE", (dir.Path() + "/none").c_str(), 1);
  EXPECT_THROW(OpenStateStore(url, dir.Path()), EStoreError) << "a connection without the password";
  ::setenv("PGPASSWORD", TPostgresServer::Password, 1);
  EXPECT_NO_THROW(OpenStateStore(url, dir.Path()));
  ::unsetenv("PGPASSWORD");
  ::setenv("PGPASSFILE", passfile.c_str(), 1);
  EXPECT_NO_THROW(OpenStateStore(url, dir.Path()));
}

TEST(StateStorePostgres, GatewaysStartingTogetherMigrateOnceAndANewerSchemaIsRefused) {
  if (const std::string why = PostgresProblem(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(Postgres().CreateDatabase("migrate_race"), "");
  const std::string url = Postgres().Url("migrate_race");
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  TTempDir dir;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      try {
        OpenStateStore(url, dir.Path());
      } catch (const EStoreError&) {
        ++failed;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  ASSERT_TRUE(Postgres().Sql("INSERT INTO schema_migrations VALUES (999, 0)", "migrate_race"));
  EXPECT_THROW(OpenStateStore(url, dir.Path()), EStoreError);
}
}  // namespace
