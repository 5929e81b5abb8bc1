#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <vector>

#include "support/core/Exceptions.h"
#include "support/LogFile.h"
#include "support/ThrowSite.h"

class ETestFailure : public Exception {
public:
  using Exception::Exception;
};

namespace {

[[gnu::noinline]] void ThrowTestFailure(const std::string& message) { throw ETestFailure(message); }

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class F>
void LogThrown(TLogFile& log, F&& raise) {
  try {
    raise();
  } catch (const std::exception& e) {
    log.LogException(e);
  }
}

std::string Quoted(const std::string& s) { return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

}  // namespace

TEST(LogFile, FileNameNextToTheProgram) {
  EXPECT_EQ(LogFileNameFor("/opt/app/Pellomar.exe"), "/opt/app/Pellomar.LOG");
  EXPECT_EQ(LogFileNameFor("/opt/app/pellomar"), "/opt/app/pellomar.LOG");
  EXPECT_EQ(LogFileNameFor("/opt/a.b/pellomar.x.y"), "/opt/a.b/pellomar.x.LOG");
  EXPECT_EQ(LogFileNameFor(ProgramFileName()),
            (std::filesystem::path(ProgramFileName()).parent_path() / "test_log.LOG").string());
}

// Beside the program where the user keeps files; after an install, in the
// desktop's state folder, made private.
TEST(LogFile, PlaceFollowsWhereTheProgramIs) {
  QTemporaryDir portable, state;
  const std::string stateHome = state.filePath("state").toStdString();
  ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
  const struct {
    std::string Program;
    std::string Log;
  } cases[] = {
      {portable.filePath("pellomar").toStdString(), portable.filePath("pellomar.LOG").toStdString()},
      {"/usr/local/bin/pellomar", stateHome + "/Pellomar/pellomar.LOG"},
      {"/opt/pellomar/pellomar", stateHome + "/Pellomar/pellomar.LOG"},
      {portable.filePath("missing/pellomar").toStdString(), stateHome + "/Pellomar/pellomar.LOG"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultLogFileName(c.Program), c.Log) << c.Program;
  EXPECT_EQ(std::filesystem::status(stateHome + "/Pellomar").permissions(), std::filesystem::perms(0700));

  TLogFile log(DefaultLogFileName("/usr/local/bin/pellomar"), "/usr/local/bin/pellomar");
  log.LogLine("written", {});
  EXPECT_TRUE(std::filesystem::exists(stateHome + "/Pellomar/pellomar.LOG"));
  ::unsetenv("XDG_STATE_HOME");
}

TEST(LogFile, DateTimeLeavesOutMidnight) {
  const QDateTime midnight(QDate(2024, 3, 9), QTime(0, 0));
  const QDateTime later(QDate(2024, 3, 9), QTime(13, 5, 7));
  const std::string date = DateTimeToStr(midnight);
  EXPECT_EQ(date, QLocale::system().toString(midnight.date(), QLocale::ShortFormat).toStdString());
  const std::string both = DateTimeToStr(later);
  EXPECT_EQ(both.substr(0, date.size() + 1), date + ' ');
  EXPECT_NE(both.find("05"), std::string::npos) << both;
  EXPECT_NE(both.find("07"), std::string::npos) << both;  // the long time has seconds
}

TEST(LogFile, ReportNamesClassModuleAddressAndMessage) {
  struct Case {
    std::string message, shown;
  } cases[] = {{"disk on fire", "disk on fire."}, {"already ends.", "already ends."}, {"", ""}};
  const std::string program = std::filesystem::path(ProgramFileName()).filename().string();
  for (const auto& c : cases) {
    try {
      ThrowTestFailure(c.message);
    } catch (const std::exception& e) {
      const std::string report = ExceptionErrorMessage(e);
      std::smatch m;
      ASSERT_TRUE(std::regex_match(report, m, std::regex("Exception ETestFailure in module " + Quoted(program) +
                                                         " at ([0-9A-F]{8,})\\.\n" + Quoted(c.shown))))
          << report;
      // The address lies in the function that threw, relative to the module's start.
      const auto* site = static_cast<const char*>(ThrowAddress(dynamic_cast<const void*>(&e)));
      Dl_info info{};
      ASSERT_TRUE(dladdr(site, &info));
      EXPECT_EQ(std::stoull(m[1].str(), nullptr, 16),
                static_cast<unsigned long long>(site - static_cast<const char*>(info.dli_fbase)));
      const auto* fn = reinterpret_cast<const char*>(&ThrowTestFailure);
      EXPECT_GT(site, fn);
      EXPECT_LT(site, fn + 512);
    }
  }
  // A throw from a library still gives a report of the same shape.
  try {
    std::vector<int> v;
    (void)v.at(3);
  } catch (const std::exception& e) {
    EXPECT_TRUE(std::regex_match(ExceptionErrorMessage(e), std::regex("Exception std::out_of_range in module .+ at "
                                                                      "[0-9A-F]{8,}\\.\n.+")))
        << ExceptionErrorMessage(e);
  }
  try {
    ThrowTestFailure(std::string(5000, 'x'));
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionErrorMessage(e).size(), 4095u);
  }
}

// The throw site survives a rethrow, a hand-over through exception_ptr and
// exceptions thrown and caught meanwhile, and each thread keeps its own.
TEST(LogFile, ThrowSiteOfEveryWayAFailureTravels) {
  const auto* fn = reinterpret_cast<const char*>(&ThrowTestFailure);
  const auto siteOf = [](const std::exception& e) {
    return static_cast<const char*>(ThrowAddress(dynamic_cast<const void*>(&e)));
  };
  const auto inThrower = [fn](const char* site) { return site > fn && site < fn + 512; };

  try {
    try {
      ThrowTestFailure("rethrown");
    } catch (...) {
      throw;
    }
  } catch (const std::exception& e) {
    EXPECT_TRUE(inThrower(siteOf(e)));
  }

  std::exception_ptr kept;
  try {
    ThrowTestFailure("kept");
  } catch (...) {
    kept = std::current_exception();
  }
  for (int i = 0; i < 3; ++i) {
    try {
      throw std::runtime_error("meanwhile");
    } catch (const std::exception&) {
    }
  }
  try {
    std::rethrow_exception(kept);
  } catch (const std::exception& e) {
    EXPECT_TRUE(inThrower(siteOf(e)));
  }

  const char* threadSite = nullptr;
  std::thread worker([&] {
    try {
      ThrowTestFailure("in a thread");
    } catch (const std::exception& e) {
      threadSite = siteOf(e);
    }
  });
  worker.join();
  EXPECT_TRUE(inThrower(threadSite));
  // An object this thread never threw has no site here.
  const ETestFailure never("never thrown");
  EXPECT_EQ(siteOf(never), nullptr);
}

TEST(LogFile, FirstAndSecondRun) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("pellomar.LOG").toStdString();
  const std::string record = "\\[!\\] Exception occured [^\r\n]+\rException ETestFailure in module [^ ]+ at "
                             "[0-9A-F]{8,}\\.\n";
  const std::string header = "\\*\\*\\* Log for /opt/pellomar started [^\r\n]+\r\n";
  {
    TLogFile log(name, "/opt/pellomar");
    LogThrown(log, [] { ThrowTestFailure("first"); });
    EXPECT_EQ(log.OpenCount(), 0);  // not held open between records
    EXPECT_TRUE(std::regex_match(ReadAll(name), std::regex(header + record + "first\\.\r\n"))) << ReadAll(name);
    LogThrown(log, [] { ThrowTestFailure("second."); });
  }
  const std::string firstRun = ReadAll(name);
  EXPECT_TRUE(std::regex_match(firstRun, std::regex(header + record + "first\\.\r\n" + record + "second\\.\r\n")))
      << firstRun;
  {
    TLogFile log(name, "/opt/pellomar");
    LogThrown(log, [] { ThrowTestFailure("third"); });
  }
  const std::string both = ReadAll(name);
  ASSERT_EQ(both.substr(0, firstRun.size()), firstRun);
  EXPECT_TRUE(std::regex_match(both.substr(firstRun.size()), std::regex(header + record + "third\\.\r\n")));
}

TEST(LogFile, UnwritableFolderIsQuietAndRetried) {
  QTemporaryDir dir;
  const std::string folder = dir.filePath("later").toStdString();
  const std::string name = folder + "/pellomar.LOG";
  TLogFile log(name, "/opt/pellomar");
  EXPECT_NO_THROW(LogThrown(log, [] { ThrowTestFailure("lost"); }));
  log.LogLine("plain %s", {"line"});
  EXPECT_EQ(log.OpenCount(), 0);
  EXPECT_FALSE(log.HeaderWritten());
  EXPECT_FALSE(std::filesystem::exists(name));

  std::filesystem::create_directory(folder);
  LogThrown(log, [] { ThrowTestFailure("kept"); });
  const std::string text = ReadAll(name);
  EXPECT_EQ(text.rfind("*** Log for /opt/pellomar started ", 0), 0u) << text;
  EXPECT_NE(text.find("\nkept.\r\n"), std::string::npos);
  EXPECT_EQ(text.find("lost"), std::string::npos);
}

TEST(LogFile, LogLineFormats) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("x.LOG").toStdString();
  TLogFile log(name, "prog");
  log.OpenLog();  // nested: the record still comes after the header
  log.LogLine("a %s b %s 100%% %d", {"1", "2"});
  EXPECT_EQ(log.OpenCount(), 1);
  log.CloseLog();
  log.CloseLog();  // already closed: nothing happens
  EXPECT_EQ(log.OpenCount(), 0);
  const std::string text = ReadAll(name);
  EXPECT_EQ(text.substr(text.find("\r\n") + 2), "a 1 b 2 100% %d\r\n");
}
