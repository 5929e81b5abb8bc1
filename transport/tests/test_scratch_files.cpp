/*
 * Checks the helpers that create, sweep and delete scratch folders and that list, load and save
 * files, all against the real file system. Each fixture test gets its own folder with TMPDIR
 * pointing inside it, so folder numbers start at zero and other programs' folders stay out of the
 * way. Much of it is about what must not happen: following a link out of a scratch folder,
 * sweeping away a folder still in use, or reporting a lost write as success. Path joining and
 * stream reading need no folder and are tested on their own.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "transport/ScratchFiles.h"

namespace fs = std::filesystem;

namespace {

// A private folder for one test, with TMPDIR pointing into it.
class ScratchFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/fu-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Root = pattern;
    // The temporary folder is one level below Root, so a test can put things outside it that still
    // go away with the fixture.
    Temp = Root + "/temp";
    fs::create_directory(Temp);
    const char* old = std::getenv("TMPDIR");
    if (old) OldTmpDir = old;
    // An unset variable and an empty one are different states, so the flag is kept next to the
    // value for restoring.
    HadTmpDir = old != nullptr;
    ::setenv("TMPDIR", Temp.c_str(), 1);
  }
  void TearDown() override {
    if (HadTmpDir) ::setenv("TMPDIR", OldTmpDir.c_str(), 1);
    else ::unsetenv("TMPDIR");
    // Undo read-only modes the tests left so the fixture can go.
    for (auto it = fs::recursive_directory_iterator(Root); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(Root);
  }

  static void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }
  // lstat() describes a link itself and not its target. The mask drops the file type and keeps the
  // permission, set-id and sticky bits.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  std::string Root, Temp, OldTmpDir;
  bool HadTmpDir = false;
};

TEST(JoinPathTest, SeparatorOnlyWhenNeeded) {
  struct Case {
    const char* dir;
    const char* name;
    // A separator is added unless the folder is empty or already ends in one. An empty name still
    // gets it, so "a/b" and "" give "a/b/".
    const char* joined;
  } cases[] = {
      {"/tmp/", "x", "/tmp/x"},
      {"/tmp", "x", "/tmp/x"},
      {"", "x", "x"},
      {"/", "x", "/x"},
      {"c:", "x", "c:/x"},  // no drive letters on this platform
      {"a/b", "", "a/b/"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
}

TEST_F(ScratchFilesTest, TempDirTakesTheNextFreeNumberPrivately) {
  const std::string first = CreateTempDir("PMR");
  EXPECT_EQ(first, Temp + "/PMR0.TMP");
  EXPECT_TRUE(DirExists(first));
  EXPECT_EQ(ModeOf(first), 0700u);

  // A file, a folder or a link of a candidate's name is skipped.
  Touch(Temp + "/PMR1.TMP");
  fs::create_directory(Temp + "/PMR2.TMP");
  fs::create_directory_symlink(Root, Temp + "/PMR3.TMP");
  EXPECT_EQ(CreateTempDir("PMR"), Temp + "/PMR4.TMP");
  // Each prefix has numbers of its own, so X starts at 0 although PMR has reached 4. The trailing
  // slash of the parent is not doubled.
  EXPECT_EQ(CreateUniqueDir(Temp + "/", "X"), Temp + "/X0.TMP");
}

TEST_F(ScratchFilesTest, ACrashedRunsFoldersGoAtTheNextStartOthersStay) {
  // Moves both timestamps two minutes back, on the link itself if the path is one. It has to run
  // after a folder has been filled, because creating an entry renews the folder's modification
  // time.
  const auto age = [](const std::string& path) {
    const timespec old[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW);
  };
  // A crash's leftover, with its answer page.
  fs::create_directories(Temp + "/PMR0.TMP/sub");
  Touch(Temp + "/PMR0.TMP/send.htm", "<p>the article</p>");
  Touch(Temp + "/PMR0.TMP/sub/page.htm");
  age(Temp + "/PMR0.TMP");
  // A running flow's folder, older than a minute too.
  const TScratchDir running(kScratchPrefix);
  // Number 0 is taken by the leftover, so the running flow gets 1.
  ASSERT_EQ(running.Path, Temp + "/PMR1.TMP");
  Touch(running.Path + "/preview.htm");
  age(running.Path);
  // Others' things: a fresh folder just made, other names, a file, a link.
  fs::create_directory(Temp + "/PMR7.TMP");
  fs::create_directory(Temp + "/PMRX.TMP");
  fs::create_directory(Temp + "/OTHER0.TMP");
  Touch(Temp + "/PMR8.TMP");
  fs::create_directory(Root + "/outside");
  Touch(Root + "/outside/keep");
  fs::create_directory_symlink(Root + "/outside", Temp + "/PMR9.TMP");
  // These are aged so that their name or kind, and not their freshness, is what saves them.
  // PMR7.TMP alone keeps its current time.
  for (const char* p : {"/PMRX.TMP", "/OTHER0.TMP", "/PMR8.TMP"}) age(Temp + p);
  age(Temp + "/PMR9.TMP");

  RemoveLeftoverTempDirs(kScratchPrefix);
  EXPECT_FALSE(fs::exists(Temp + "/PMR0.TMP"));
  EXPECT_TRUE(fs::exists(running.Path + "/preview.htm"));
  for (const char* p : {"/PMR7.TMP", "/PMRX.TMP", "/OTHER0.TMP", "/PMR8.TMP"}) EXPECT_TRUE(fs::exists(Temp + p)) << p;
  // The link has a matching name and is old enough, yet the sweep neither removes it nor reaches
  // through it to the folder it names.
  EXPECT_TRUE(fs::is_symlink(Temp + "/PMR9.TMP"));
  EXPECT_TRUE(fs::exists(Root + "/outside/keep"));
}

TEST_F(ScratchFilesTest, UniqueDirGivesUpAtOnceWhenNothingCanBeCreated) {
  Touch(Root + "/plainfile");
  fs::create_directory(Root + "/locked");
  ::chmod((Root + "/locked").c_str(), 0500);
  struct Case {
    std::string parent;
    bool needsNonRoot;
  } cases[] = {
      {Root + "/missing", false},
      {Root + "/plainfile", false},
      {Root + "/locked", true},  // root writes anywhere
      {"/sys", false},           // refused even to root
  };
  for (const auto& c : cases) {
    if (c.needsNonRoot && ::geteuid() == 0) continue;
    try {
      // Trying the next number helps only when a name is taken. In these parents no number could
      // succeed, so the call must throw instead of counting on.
      CreateUniqueDir(c.parent, "PMR");
      ADD_FAILURE() << "created a folder in " << c.parent;
    } catch (const EFileUtilsError& e) {
      EXPECT_EQ(e.Message(), "Can't create temporary directory") << c.parent;
    }
  }
}

TEST_F(ScratchFilesTest, DeleteDirRemovesEverythingInsideButNothingOutside) {
  // Holds a read-only file and is made read-only itself, so any deletion or mode change made
  // through a link would show up afterwards.
  const std::string outside = Root + "/outside";
  fs::create_directory(outside);
  Touch(outside + "/keep.txt");
  Touch(outside + "/locked.txt");
  ::chmod((outside + "/locked.txt").c_str(), 0400);
  ::chmod(outside.c_str(), 0500);

  const std::string dir = CreateTempDir("PMR");
  Touch(dir + "/send.htm");
  Touch(dir + "/readonly.htm");
  ::chmod((dir + "/readonly.htm").c_str(), 0444);
  fs::create_directories(dir + "/sub/deeper");
  Touch(dir + "/sub/deeper/page.htm");
  // The links point to a folder, to a file and to nothing. In each case only the link itself may
  // be removed.
  fs::create_directory_symlink(outside, dir + "/link-to-folder");
  fs::create_symlink(outside + "/locked.txt", dir + "/link-to-file");
  fs::create_symlink(Root + "/nowhere", dir + "/dangling");

  EXPECT_TRUE(DeleteDir(dir));
  // symlink_status() does not follow links, so this also rules out a dangling link left under the
  // name.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
  EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
  EXPECT_TRUE(fs::exists(outside + "/locked.txt"));
  // Clearing read-only must not reach through a link.
  EXPECT_EQ(ModeOf(outside + "/locked.txt"), 0400u);
  EXPECT_EQ(ModeOf(outside), 0500u);
}

TEST_F(ScratchFilesTest, WhatCannotBeRemovedStaysAndDeleteDirSaysSo) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so each row carries its own
    // set-up step.
    void (*make)(const std::string& dir);
  } cases[] = {
      {"read-only sub-folder", [](const std::string& d) {
         // Removing inner.htm needs write permission on ro, which mode 0500 takes away. So ro
         // stays, and with it the folder around it.
         fs::create_directory(d + "/ro");
         Touch(d + "/ro/inner.htm");
         ::chmod((d + "/ro").c_str(), 0500);
       }},
      {"dot file", [](const std::string& d) { Touch(d + "/.hidden"); }},
  };
  for (const auto& c : cases) {
    const std::string dir = CreateTempDir("PMR");
    Touch(dir + "/send.htm");
    c.make(dir);
    EXPECT_FALSE(DeleteDir(dir)) << c.what;
    EXPECT_TRUE(DirExists(dir)) << c.what;
    // The deletion is partial: what can be removed is gone even though the call returns false.
    EXPECT_FALSE(fs::exists(dir + "/send.htm")) << c.what;
  }
}

TEST_F(ScratchFilesTest, DeleteDirLeavesMissingFoldersAndLinksAlone) {
  EXPECT_FALSE(DeleteDir(Temp + "/PMR9.TMP"));

  const std::string target = Root + "/target";
  fs::create_directory(target);
  Touch(target + "/page.htm");
  fs::create_directory_symlink(target, Temp + "/PMR0.TMP");
  EXPECT_FALSE(DirExists(Temp + "/PMR0.TMP"));
  EXPECT_FALSE(DeleteDir(Temp + "/PMR0.TMP"));
  // With a trailing slash the system resolves the link to its target folder, so this spelling has
  // to be refused as well or the target's content would be lost.
  EXPECT_FALSE(DeleteDir(Temp + "/PMR0.TMP/"));
  EXPECT_TRUE(fs::exists(target + "/page.htm"));
  EXPECT_TRUE(fs::is_symlink(Temp + "/PMR0.TMP"));
}

TEST_F(ScratchFilesTest, ListFilesByMaskAndAttributes) {
  const std::string d = Root + "/list";
  fs::create_directories(d + "/sub/deeper");
  Touch(d + "/a.htm");
  Touch(d + "/b.txt");
  Touch(d + "/.dot");
  Touch(d + "/sub/c.htm");
  Touch(d + "/sub/deeper/e.htm");
  fs::create_directory(d + "/.git");
  Touch(d + "/.git/f.htm");
  ::mkfifo((d + "/pipe").c_str(), 0600);
  fs::create_directory_symlink(d + "/sub", d + "/sublink");

  struct Case {
    const char* mask;
    // Selects kinds beyond ordinary files. With 0 the folder and the pipe drop out, faDirectory
    // adds the folder, and faAnyFile adds the pipe too. The link to a folder is listed in all
    // three cases, and dot files in none.
    std::uint32_t attributes;
    bool recursive;
    // Compared in order, with entries from sub-folders given relative to the listed folder. The
    // recursive row has no .git/f.htm and no sublink/c.htm, so neither hidden folders nor links
    // are descended into.
    TStrings expected;
  } cases[] = {
      {"*.*", faAnyFile, false, {"a.htm", "b.txt", "pipe", "sub", "sublink"}},
      {"*.*", 0, false, {"a.htm", "b.txt", "sublink"}},
      {"*.*", faDirectory, false, {"a.htm", "b.txt", "sub", "sublink"}},
      {"*.htm", 0, true, {"a.htm", "sub/c.htm", "sub/deeper/e.htm"}},
      {"*.none", faAnyFile, true, {}},
  };
  for (const auto& c : cases) {
    // Starting with an entry proves that the list is replaced and not appended to, even when
    // nothing matches.
    TStrings list = {"stale"};
    EXPECT_EQ(ListFiles(d, c.mask, c.attributes, c.recursive, list), !c.expected.empty()) << c.mask;
    EXPECT_EQ(list, c.expected) << c.mask << " " << c.attributes;
  }
  TStrings list;
  EXPECT_FALSE(ListFiles(Root + "/missing", "*.*", faAnyFile, list));
}

TEST_F(ScratchFilesTest, FilesMoveBytesUnchanged) {
  std::string all;
  // All 256 byte values plus mixed line ends, so a newline translation or a stop at a zero byte
  // would show.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  all += "\r\n\r\r\n";
  const std::string path = Root + "/bytes.bin";
  for (const std::string& text : {all, std::string()}) {
    SaveFileString(path, text);
    EXPECT_EQ(fs::file_size(path), text.size());
    EXPECT_EQ(LoadFileString(path), text);
  }
  // Replacing a longer file leaves nothing of it behind.
  SaveFileString(path, "longer text");
  SaveFileString(path, "short");
  EXPECT_EQ(LoadFileString(path), "short");
}

TEST_F(ScratchFilesTest, FileFailuresRaiseThePlatformTexts) {
  const std::string missing = Root + "/missing/x.htm";
  try {
    LoadFileString(missing);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing);
  }
  try {
    // On Linux a folder can be opened for reading and fails only when read, so it is a different
    // case from a missing file.
    LoadFileString(Root);
    ADD_FAILURE() << "a folder loaded as a file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + Root);
  }
  try {
    SaveFileString(missing, "x");
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + missing);
  }
  // A full disk only shows when the buffer is flushed.
  try {
    // /dev/full can be opened but refuses every write with ENOSPC. A single byte fits the stream's
    // buffer, so the error comes up only at the flush.
    SaveFileString("/dev/full", "x");
    ADD_FAILURE() << "a lost write reported as success";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Cannot write file /dev/full: " + std::string(std::strerror(ENOSPC)));
  }
}

TEST(StreamStringTest, ReadsFromThePositionAndShortReadsAreShorter) {
  std::istringstream in("abcdef");
  in.seekg(2);
  // A count of -1 reads from the current position to the end: from 2 in "abcdef" that is "cdef".
  EXPECT_EQ(ReadStreamString(in, -1), "cdef");
  in.seekg(1);
  EXPECT_EQ(ReadStreamString(in, 2), "bc");
  // The previous read stopped at position 3, so only three bytes are left of the 100 asked for.
  // Once at the end, further reads give an empty string and no error.
  EXPECT_EQ(ReadStreamString(in, 100), "def");
  EXPECT_EQ(ReadStreamString(in, 3), "");
  EXPECT_EQ(ReadStreamString(in, 0), "");

  std::ostringstream out;
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  WriteStreamString(out, std::string("a\0b", 3));
  EXPECT_EQ(out.str(), std::string("a\0b", 3));
}

}  // namespace
