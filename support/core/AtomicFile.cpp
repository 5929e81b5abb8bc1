#include "support/core/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "support/core/Fd.h"

namespace {

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr const char* kPartialMark = ".partial-";
constexpr std::size_t kRandomPart = 6;  // mkstemp's XXXXXX

// The writer's process id of a partial file's name; 0 when it is none.
pid_t PartialWriter(const std::string& name) {
  const auto mark = name.rfind(kPartialMark);
  if (mark == std::string::npos || mark == 0) return 0;
  const std::string rest = name.substr(mark + std::char_traits<char>::length(kPartialMark));
  const auto dash = rest.find('-');
  if (dash == std::string::npos || dash == 0 || rest.size() != dash + 1 + kRandomPart) return 0;
  if (rest.find_first_not_of("0123456789") != dash) return 0;
  const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveLeftPartials(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    const pid_t writer = PartialWriter(name);
    if (writer == 0 || writer == ::getpid() || !ProcessGone(writer)) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, mode_t mode, TAtomicStep* failed) {
  TAtomicStep unused;
  TAtomicStep& step = failed ? *failed : unused;
  step = TAtomicStep::Create;
  if (mode == static_cast<mode_t>(-1)) {
    struct stat st {};
    mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  }
  std::string tmp = path + kPartialMark + std::to_string(::getpid()) + "-" + std::string(kRandomPart, 'X');
  int made = ::mkstemp(tmp.data());
  if (made < 0 && errno == ENAMETOOLONG) {
    // A name at the file system's limit: the short form, which no start clears.
    tmp = path + "." + std::string(kRandomPart, 'X');
    made = ::mkstemp(tmp.data());
  }
  TFd fd(made);
  if (!fd) return false;
  step = TAtomicStep::Write;
  bool ok = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
  ok = (::close(fd.Release()) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return false;
  }
  // The rename itself lasts only once the folder is on disk.
  TFd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.Get());
  step = TAtomicStep::None;
  return true;
}
