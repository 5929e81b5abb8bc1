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

// The program with `platform` as Qt's platform ("" for none) and no display,
// in the language `language` names ("" for the machine's).
TRun RunPellomar(const std::vector<std::string>& args, const std::string& platform, const std::string& language = "") {
  const TTempDir dir;
  const std::string out = dir.Path() + "/out", err = dir.Path() + "/err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (!language.empty()) {
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::setenv("LANGUAGE", language.c_str(), 1);
    }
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
  // With a platform to start on, and with none: a bad line needs no display.
  for (const char* platform : {"offscreen", ""}) {
    for (const auto& c : cases) {
      const TRun run = RunPellomar(c.Args, platform);
      EXPECT_EQ(run.Code, 1) << c.Says << " on '" << platform << "'";
      EXPECT_TRUE(run.Out.empty()) << run.Out;
      EXPECT_NE(run.Err.find("pellomar: " + c.Says), std::string::npos) << run.Err;
    }
  }
}

TEST(ProgramArguments, QtsOwnOptionsAreNotTheProgramsOnAWrongLineWithoutADisplay) {
  // Qt's options, their values included, are not what is reported.
  const TRun run = RunPellomar({"-reverse", "-style", "Fusion", "-qwindowtitle=T", "--bogus"}, "");
  EXPECT_EQ(run.Code, 1);
  EXPECT_NE(run.Err.find("Unknown option 'bogus'"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("reverse"), std::string::npos) << run.Err;
}

// The help text in German, Qt's own lines included; English where no catalogue is.
TEST(ProgramArguments, HelpSpeaksTheUsersLanguage) {
  const TRun german = RunPellomar({"--help"}, "", "de");
  EXPECT_EQ(german.Code, 0) << german.Err;
  for (const char* text : {"Aufruf:", "[datei]", "Schreibt Usenet-Artikel", "Zeigt Versionsinformation an."})
    EXPECT_NE(german.Out.find(text), std::string::npos) << text << "\n" << german.Out;
  // English first wins over a later German.
  for (const char* language : {"en_GB:de", "fr"}) {
    const TRun english = RunPellomar({"--help"}, "", language);
    EXPECT_NE(english.Out.find("Writes Usenet articles and posts them through a web posting service."),
              std::string::npos)
        << language << "\n" << english.Out;
  }
  const TRun bad = RunPellomar({"--bogus"}, "", "de");
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Err.find("Unbekannte Option 'bogus'"), std::string::npos) << bad.Err;
}

}  // namespace
