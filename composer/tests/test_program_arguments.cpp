// The command line: the message file it names, and the executable's answers
// to --help, --version and bad arguments.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "composer/ProgramArguments.h"
#include "tests/kit/TempDir.h"

namespace {

QStringList Args(const std::vector<std::string>& args) {
  QStringList list{QStringLiteral("pellomar")};
  for (const auto& a : args) list << QString::fromStdString(a);
  return list;
}

TEST(ProgramArguments, TheMessageFileIsTheOnePositionalArgument) {
  struct TCase {
    std::vector<std::string> Args;
    std::vector<std::string> Files;
  };
  const TCase cases[] = {
      {{}, {}},
      {{"note.PMR"}, {"note.PMR"}},
      {{"--", "-odd name.PMR"}, {"-odd name.PMR"}},
      // The web engine's arguments are not the program's.
      {{"note.PMR", "--webEngineArgs", "--no-sandbox", "other"}, {"note.PMR"}},
      // A bad command line ends the program before the window asks.
      {{"--bogus", "note.PMR"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageFileArguments(Args(c.Args)), c.Files) << c.Args.size();
}

TEST(ProgramArguments, CancelNamesASentCopyAndOpensNoMessage) {
  const struct {
    std::vector<std::string> Args;
    std::string Cancel;
    std::vector<std::string> Files;
  } cases[] = {
      {{"--cancel", "sent.PMR"}, "sent.PMR", {}},
      {{"--cancel=sent.PMR"}, "sent.PMR", {}},
      {{"note.PMR"}, "", {"note.PMR"}},
      {{"--cancel"}, "", {}},  // a bad command line: Qt's parser ends the program
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CancelFileArgument(Args(c.Args)), c.Cancel) << c.Args[0];
    EXPECT_EQ(MessageFileArguments(Args(c.Args)), c.Files) << c.Args[0];
  }
}

TEST(ProgramArguments, HelpAndVersionAreAskedForBeforeAnythingElse) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"--help-all"},
                                               {"--version"}, {"-v"}, {"-platform", "xcb", "--version"}})
    EXPECT_TRUE(AsksForInformation(Args(args))) << args.back();
  // "-reverse" is one of Qt's options, not -r -e -v...
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"note.PMR"}, {"-reverse"}, {"--", "-v"}})
    EXPECT_FALSE(AsksForInformation(Args(args))) << args.size();
}

struct TRun {
  int Code = -1;
  std::string Out, Err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program with `platform` as Qt's platform ("" for none) and no display.
TRun RunPellomar(const std::vector<std::string>& args, const std::string& platform) {
  const TTempDir dir;
  const std::string out = dir.Path() + "/out", err = dir.Path() + "/err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (platform.empty()) ::unsetenv("QT_QPA_PLATFORM");
    else ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(PELLOMAR_EXECUTABLE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(PELLOMAR_EXECUTABLE, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

TEST(ProgramArguments, HelpAndVersionNeedNoDisplay) {
  const TRun version = RunPellomar({"--version"}, "");
  EXPECT_EQ(version.Code, 0) << version.Err;
  EXPECT_EQ(version.Out, "pellomar " PELLOMAR_VERSION "\n");
  const TRun help = RunPellomar({"-h"}, "");
  EXPECT_EQ(help.Code, 0) << help.Err;
  for (const char* word : {"[file]", "--help", "--version", "message file"})
    EXPECT_NE(help.Out.find(word), std::string::npos) << word;
}

TEST(ProgramArguments, ABadCommandLineIsOneLineOnStandardErrorAndExitStatus1) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Says;
  };
  const TCase cases[] = {
      {{"--bogus"}, "Unknown option 'bogus'"},
      // Qt's own options are taken by the application, the rest is reported.
      {{"-platform", "offscreen", "-x"}, "Unknown option 'x'"},
      {{"one.PMR", "two.PMR"}, "only one message file"},
      {{"--followup", "no id"}, "the news: link or the Message-ID names no article or newsgroup"},
      {{"news:comp.*"}, "the news: link or the Message-ID names no article or newsgroup"},
      {{"--followup", "a@b.c", "one.PMR"}, "--followup takes no message file"},
  };
  for (const auto& c : cases) {
    const TRun run = RunPellomar(c.Args, "offscreen");
    EXPECT_EQ(run.Code, 1) << c.Says;
    EXPECT_TRUE(run.Out.empty()) << run.Out;
    EXPECT_NE(run.Err.find("pellomar: " + c.Says), std::string::npos) << run.Err;
  }
}

}  // namespace
