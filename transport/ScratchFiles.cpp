/*
 * Creates, lists and removes folders for temporary files, working through open descriptors so that
 * links inside a folder are not followed. TScratchDir makes a numbered folder, holds a shared lock
 * on it for its lifetime and deletes it at the end. RemoveLeftoverTempDirs clears folders whose
 * owner is gone, telling them by name, user, age and the absence of that lock. Listing and
 * emptying share ReadEntries and Admitted, so both apply the same rules on which entries count.
 */
#include "transport/ScratchFiles.h"

#include <QDir>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <vector>

#include "support/core/Fd.h"
#include "support/QtString.h"
#include "support/core/Texts.h"

namespace {

// O_NOFOLLOW makes the open fail when the last part of the path is a link, so a link put in a
// folder's place is not entered.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A trailing "/" would make the system resolve a link, so lookups drop it.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

struct TEntry {
  std::string Name;
  std::uint32_t Attr = 0;
  mode_t Mode = 0;
};

// A folder named ".x" without the owner's write bit gets faDirectory, faReadOnly and faHidden
// together. A link gets neither the folder nor the system bit, whatever it points to.
std::uint32_t AttributesOf(const std::string& name, const struct stat& st) {
  std::uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= faDirectory;
  else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) a |= faSysFile;
  // A link's own permission bits mean nothing.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) a |= faReadOnly;
  if (!name.empty() && name[0] == '.') a |= faHidden;
  return a;
}

// The entries of an open folder, by name, without following links.
std::vector<TEntry> ReadEntries(int dirFd) {
  std::vector<TEntry> out;
  // closedir also closes the descriptor it was given, so it gets a duplicate and the caller's
  // stays open. The duplicate shares its read position with the original, hence the rewind before
  // reading.
  const int own = ::dup(dirFd);
  if (own < 0) return out;
  DIR* d = ::fdopendir(own);
  if (!d) {
    ::close(own);
    return out;
  }
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) {
    TEntry entry;
    entry.Name = e->d_name;
    if (entry.Name == "." || entry.Name == "..") continue;
    struct stat st {};
    // An entry that vanished since readdir returned it is left out.
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.Attr = AttributesOf(entry.Name, st);
    entry.Mode = st.st_mode;
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  // The folder's own order is arbitrary; sorting makes listings repeatable.
  std::sort(out.begin(), out.end(), [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
  return out;
}

bool MaskMatches(const std::string& mask, const std::string& name) {
  // fnmatch would want a dot in the name for "*.*"; here it stands for every name, so "README"
  // matches too.
  if (mask == "*.*" || mask == "*") return true;
  return ::fnmatch(mask.c_str(), name.c_str(), 0) == 0;
}

// Ordinary files are always found; the special kinds only when the mask asks for them.
bool Admitted(const TEntry& e, const std::string& mask, std::uint32_t attributes) {
  // faReadOnly is not among these, so a read-only file is found without being asked for.
  constexpr std::uint32_t kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;
  if ((e.Attr & kSpecial & ~attributes) != 0) return false;
  // Names with a leading dot are passed over even when the caller asks for faHidden.
  if (e.Name[0] == '.') return false;
  return MaskMatches(mask, e.Name);
}

void Collect(int dirFd, const std::string& prefix, const std::string& mask, std::uint32_t attributes, bool recursive,
             TStrings& list) {
  // Matches of this folder come before those of its subfolders, and names are relative to the
  // starting folder: with "*.txt", a.txt and sub/b.txt are listed as "a.txt" and "sub/b.txt".
  // Subfolders are searched even if their own names do not match the mask.
  const std::vector<TEntry> entries = ReadEntries(dirFd);
  for (const auto& e : entries)
    if (Admitted(e, mask, attributes)) list.push_back(prefix + e.Name);
  if (!recursive) return;
  for (const auto& e : entries) {
    if (!(e.Attr & faDirectory) || e.Name[0] == '.') continue;
    TFd sub(::openat(dirFd, e.Name.c_str(), kDirFlags));
    if (sub) Collect(sub.Get(), prefix + e.Name + "/", mask, attributes, true, list);
  }
}

// Read-only here is the owner's write bit; opening with O_NOFOLLOW makes
// sure the mode change lands on the entry itself, never on a link's target.
void SetWritable(int dirFd, const TEntry& e, bool writable) {
  int flags;
  // The entry may have been replaced since it was read; O_NONBLOCK keeps the open from hanging
  // should it now be a pipe.
  if (S_ISDIR(e.Mode)) flags = kDirFlags;
  else if (S_ISREG(e.Mode)) flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  else return;  // links and special files keep their mode
  TFd fd(::openat(dirFd, e.Name.c_str(), flags));
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0) return;
  // The mode is the one just read from the descriptor. Making 0444 writable gives 0644, as only
  // the owner's bit is added; making 0664 read-only gives 0444, as all three write bits go.
  const mode_t mode = writable ? (st.st_mode | S_IWUSR) : (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  ::fchmod(fd.Get(), mode & 07777);
}

// Works depth first, because a folder can be removed only once it is empty. Failures are passed
// over and the rest still goes, so callers learn of leftovers from removing the folder itself.
void EmptyDirAt(int dirFd) {
  for (const auto& e : ReadEntries(dirFd)) {
    if (!Admitted(e, "*.*", faAnyFile)) continue;
    if (e.Attr == faDirectory) {
      {
        TFd sub(::openat(dirFd, e.Name.c_str(), kDirFlags));
        if (!sub) continue;
        EmptyDirAt(sub.Get());
      }
      SetWritable(dirFd, e, true);
      ::unlinkat(dirFd, e.Name.c_str(), AT_REMOVEDIR);
    } else {
      SetWritable(dirFd, e, true);
      ::unlinkat(dirFd, e.Name.c_str(), 0);
    }
  }
}


}  // namespace

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + '/' + name;
}

// Tries numbers from 0 until mkdir succeeds: prefix "ab" gives ab0.TMP, then ab1.TMP if that name
// is taken. mkdir both tests and claims the name in one step, so two processes cannot get the same
// folder.
std::string CreateUniqueDir(const std::string& parent, const std::string& prefix) {
  const std::string base = JoinPath(parent, prefix);
  // The counter is 64 bits wide so that it can pass INT32_MAX and end the loop; a 32-bit one would
  // overflow there.
  for (std::int64_t n = 0; n <= INT32_MAX; ++n) {
    const std::string candidate = base + std::to_string(n) + ".TMP";
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) continue;
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    // Only a taken name is worth trying the next number for; anything else
    // (no such parent, no permission, no space) fails the same way for every n.
    if (errno != EEXIST) break;
  }
  throw EFileUtilsError(TrText("ScratchFiles", "Can't create temporary directory"));
}

std::string CreateTempDir(const std::string& prefix) {
  const std::string temp = FromQ(QDir::tempPath());
  if (temp.empty()) throw EFileUtilsError(TrText("ScratchFiles", "Can't get temporary directory"));
  return CreateUniqueDir(temp, prefix);
}

TScratchDir::TScratchDir(const std::string& prefix)
    : Path(CreateTempDir(prefix)), FLock(::open(Path.c_str(), kDirFlags)) {
  // Shared and held as long as the descriptor is open; it makes the exclusive lock in
  // RemoveLeftoverTempDirs fail. The system drops it when the process ends, even by a crash, which
  // is what marks the folder as left over.
  if (FLock) ::flock(FLock.Get(), LOCK_SH | LOCK_NB);
}

// The body runs before the members are destroyed, so the lock still stands while the folder is
// being deleted.
TScratchDir::~TScratchDir() { DeleteDir(Path); }

void RemoveLeftoverTempDirs(const std::string& prefix) {
  const std::string temp = FromQ(QDir::tempPath());
  TFd tempFd(::open(temp.empty() ? "/nonexistent" : temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!tempFd) return;
  // A new folder exists for a moment before its lock is taken; leaving those changed within the
  // last 60 seconds alone covers that gap.
  const std::time_t settled = std::time(nullptr) - 60;
  for (const auto& e : ReadEntries(tempFd.Get())) {
    const std::string& n = e.Name;
    // For prefix "ab" and "ab12.TMP" this is 8 - 6 = 2 digits. The min keeps the unsigned
    // subtraction from wrapping on names shorter than prefix and suffix.
    const std::size_t digits = n.size() - std::min(n.size(), prefix.size() + 4);
    // The length test comes first and demands at least one digit, so "ab.TMP" is refused and the
    // later comparisons stay within the name.
    const bool named = n.size() > prefix.size() + 4 && n.compare(0, prefix.size(), prefix) == 0 &&
                       n.compare(n.size() - 4, 4, ".TMP") == 0 &&
                       std::all_of(n.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                                   n.begin() + static_cast<std::ptrdiff_t>(prefix.size() + digits),
                                   [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!named || !S_ISDIR(e.Mode)) continue;
    // Everything through the one descriptor: what is checked is what goes.
    TFd dir(::openat(tempFd.Get(), n.c_str(), kDirFlags));
    struct stat st {};
    if (!dir || ::fstat(dir.Get(), &st) != 0 || st.st_uid != ::getuid() || st.st_mtime > settled) continue;
    if (::flock(dir.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // a running flow's
    EmptyDirAt(dir.Get());
    ::unlinkat(tempFd.Get(), n.c_str(), AT_REMOVEDIR);
  }
}

// A link to a folder is not a folder here, even when the path ends in a slash.
bool DirExists(const std::string& path) {
  struct stat st {};
  return ::lstat(WithoutTrailingSlash(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListFiles(const std::string& dir, const std::string& mask, std::uint32_t attributes, bool recursive,
               TStrings& list) {
  list.clear();
  // The starting folder may itself be reached through a link, unlike the subfolders below it. If
  // it cannot be opened the list stays empty and the answer is false, the same as for no match.
  TFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) Collect(fd.Get(), std::string(), mask, attributes, recursive, list);
  return !list.empty();
}

bool ListFiles(const std::string& dir, const std::string& mask, std::uint32_t attributes, TStrings& list) {
  return ListFiles(dir, mask, attributes, false, list);
}

void EmptyDir(const std::string& dir) {
  TFd fd(::open(WithoutTrailingSlash(dir).c_str(), kDirFlags));
  if (fd) EmptyDirAt(fd.Get());
}

bool DeleteDir(const std::string& dir) {
  if (!DirExists(dir)) return false;
  EmptyDir(dir);
  // rmdir takes only an empty folder, so anything EmptyDir left behind makes this false.
  return ::rmdir(WithoutTrailingSlash(dir).c_str()) == 0;
}
