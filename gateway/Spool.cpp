#include "gateway/Spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/core/Exceptions.h"
#include "support/core/Fd.h"
#include "gateway/AccessLog.h"
#include "gateway/HeaderText.h"
#include "gateway/Random.h"
#include "support/core/XdgFolders.h"

namespace {
void MakeDirs(const std::string& path) {
  MakeFolders(path);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw EOSError("Cannot create the folder " + path + ": " + std::strerror(errno));
}

std::vector<std::string> DirNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

void WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EOSError("Cannot write " + path + ": " + std::strerror(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The folder's lock, held as long as the descriptor is open; it names its
// holder for the message a second gateway gives.
int LockFolder(const std::string& folder) {
  MakeDirs(folder);
  const std::string path = folder + "/lock";
  TFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) throw EOSError("Cannot open " + path + ": " + std::strerror(errno));
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) throw EOSError("Cannot lock " + path + ": " + std::strerror(errno));
    char holder[32] = "";
    const ssize_t n = ::pread(fd.Get(), holder, sizeof holder - 1, 0);
    std::string pid(holder, n > 0 ? static_cast<std::size_t>(n) : 0);
    pid = pid.substr(0, pid.find_first_not_of("0123456789"));
    throw EOSError("The spool " + folder + " is in use by another gateway" +
                   (pid.empty() ? std::string() : " (process " + pid + ")") + "; one spool serves one gateway");
  }
  const std::string self = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.Get(), 0) == 0) WriteAll(fd.Get(), self, path);
  return fd.Release();
}

}  // namespace

TSpool::TSpool(std::string folder)
    : FFolder(WithoutTrailingSlashes(std::move(folder))), FFolderLock(LockFolder(FFolder)) {
  MakeDirs(FFolder + "/tmp");
  // Whatever is still under tmp/ was cut short by a crash and was never an article.
  for (const auto& n : DirNames(FFolder + "/tmp"))
    if (n != "." && n != "..") ::unlink((FFolder + "/tmp/" + n).c_str());
  std::vector<std::string> names = DirNames(FFolder);
  std::erase_if(names, [](const std::string& n) { return !IsArticleName(n); });
  std::sort(names.begin(), names.end());
  for (const auto& n : names)
    if (const auto text = Read(n)) {
      FMessageIds.emplace(DisplayedHeader(Head(*text), "Message-ID"), n);
      Index(Entry(n, *text));
    }
}

TSpoolEntry TSpool::Entry(const std::string& name, const std::string& text) {
  const auto head = Head(text);
  return {name, DisplayedHeader(head, "Newsgroups"), DisplayedHeader(head, "Subject"), DisplayedHeader(head, "From"),
          DisplayedHeader(head, "Date")};
}

// Names begin with the time they were stored, so the newest comes last.
void TSpool::Index(TSpoolEntry entry) {
  FNewest.push_front(std::move(entry));
  if (FNewest.size() > kIndexed) FNewest.pop_back();
}

std::vector<TSpoolEntry> TSpool::Newest() const {
  std::lock_guard lock(FLock);
  return {FNewest.begin(), FNewest.end()};
}

std::string TSpool::Unwritable() const {
  const std::string probe = FFolder + "/tmp/healthz-" + RandomHex(8);
  TFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.Get() < 0) return std::string("the spool cannot be written (") + std::strerror(errno) + ")";
  const bool written = ::write(fd.Get(), "x", 1) == 1;
  const int err = errno;
  ::unlink(probe.c_str());
  return written ? std::string() : std::string("the spool cannot be written (") + std::strerror(err) + ")";
}

std::string TSpool::Head(const std::string& text) { return text.substr(0, text.find("\r\n\r\n") + 2); }

bool TSpool::IsArticleName(std::string_view name) {
  // YYYYMMDDhhmmss-uuuuuu-<16 hex>.msg
  if (name.size() != 14 + 1 + 6 + 1 + 16 + 4) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    bool ok;
    if (i < 14 || (i > 14 && i < 21)) ok = c >= '0' && c <= '9';
    else if (i == 14 || i == 21) ok = c == '-';
    else if (i < 38) ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    else ok = true;
    if (!ok) return false;
  }
  return name.substr(38) == ".msg";
}

std::string TSpool::Store(const TArticle& article) {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm tm{};
  const std::time_t secs = tv.tv_sec;
  gmtime_r(&secs, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d-%06ld", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long>(tv.tv_usec));
  const std::string name = std::string(stamp) + "-" + RandomHex(8) + ".msg";
  const std::string tmp = FFolder + "/tmp/" + name;
  const std::string final = FFolder + "/" + name;
  {
    TFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.Get() < 0) throw EOSError("Cannot create " + tmp + ": " + std::strerror(errno));
    try {
      WriteAll(fd.Get(), article.Text, tmp);
      if (::fsync(fd.Get()) != 0) throw EOSError("Cannot flush " + tmp + ": " + std::strerror(errno));
    } catch (...) {
      ::unlink(tmp.c_str());
      throw;
    }
    if (::close(fd.Release()) != 0) {
      ::unlink(tmp.c_str());
      throw EOSError("Cannot write " + tmp + ": " + std::strerror(errno));
    }
  }
  if (::rename(tmp.c_str(), final.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw EOSError("Cannot store " + final + ": " + std::strerror(err));
  }
  // The rename itself must survive a power cut too.
  TFd dir(::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
  return name;
}

TPostOutcome TSpool::Deliver(const TArticle& article) {
  TPostOutcome o;
  {
    // A resend of the same form carries the same Message-ID; like a news server, take it once.
    std::lock_guard lock(FLock);
    if (!FMessageIds.emplace(article.MessageId, std::string()).second) {
      o.Ok = o.AlreadyPosted = true;
      o.Detail = "The spool holds this article already";
      return o;
    }
  }
  try {
    const std::string name = Store(article);
    o.Detail = "Stored in the spool as " + name;
    o.Ok = true;
    std::lock_guard lock(FLock);
    FMessageIds[article.MessageId] = name;
    Index(Entry(name, article.Text));
  } catch (const Exception& e) {
    {
      std::lock_guard lock(FLock);
      FMessageIds.erase(article.MessageId);
    }
    o.HttpStatus = 500;
    // The page says what failed; the log also says where.
    const std::string& why = e.Message();
    const auto colon = why.rfind(": ");
    o.Detail = "The spool could not store the article" + (colon == std::string::npos ? std::string() : " (" + why.substr(colon + 2) + ")");
    WriteToStandardError("corvalen-gateway: " + why + "\n");
  }
  return o;
}

TFetchOutcome TSpool::Fetch(const std::string& messageId) {
  std::string name;
  {
    std::lock_guard lock(FLock);
    if (const auto it = FMessageIds.find(messageId); it != FMessageIds.end()) name = it->second;
  }
  TFetchOutcome o;
  if (const auto text = name.empty() ? std::nullopt : Read(name)) {
    o.Found = true;
    o.Text = *text;
  } else {
    o.HttpStatus = 404;
    o.Detail = "The spool holds no article with the Message-ID " + messageId;
  }
  return o;
}

std::vector<TSpoolEntry> TSpool::List() const {
  std::vector<std::string> names = DirNames(FFolder);
  std::erase_if(names, [](const std::string& n) { return !IsArticleName(n); });
  std::sort(names.rbegin(), names.rend());
  std::vector<TSpoolEntry> out;
  for (const auto& n : names) {
    const auto text = Read(n);
    if (!text) continue;
    const auto head = Head(*text);
    out.push_back({n, DisplayedHeader(head, "Newsgroups"), DisplayedHeader(head, "Subject"),
                   DisplayedHeader(head, "From"), DisplayedHeader(head, "Date")});
  }
  return out;
}

std::optional<std::string> TSpool::Read(std::string_view name) const {
  if (!IsArticleName(name)) return std::nullopt;
  const std::string path = FFolder + "/" + std::string(name);
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.Get() < 0) return std::nullopt;
  std::string text;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

std::string DefaultSpoolFolder() { return XdgDataHome() + "/corvalen-gateway/spool"; }
