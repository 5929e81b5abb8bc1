#include "transport/CookieJar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "settings/DataFolder.h"
#include "support/core/AtomicFile.h"
#include "support/core/Fd.h"
#include "support/core/StrUtils.h"
#include "transport/NetworkErrors.h"

std::string CookieJarPath() { return ProgramDataFolder() + "/cookies.txt"; }

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return f;
}

// A tab, a line break or another control character in a text would end its
// field or its line in the file, so such a cookie is neither read nor kept.
bool FitsOneLine(const TCookie& c) {
  for (const std::string* t : {&c.Domain, &c.Path, &c.Name, &c.Value})
    for (const char ch : *t)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return false;
  return true;
}

// One spelling per cookie, so that equal cookies compare equal whoever wrote
// them: libcurl puts a dot before a subdomain cookie's domain, pages may not.
TCookie Normalized(TCookie c) {
  c.Domain = AsciiLower(c.Domain);
  if (c.IncludeSubdomains && !c.Domain.empty() && c.Domain[0] != '.') c.Domain.insert(0, 1, '.');
  if (c.Path.empty()) c.Path = "/";
  return c;
}

bool Expired(const TCookie& c, std::int64_t now) { return !c.Session() && c.Expires <= now; }

// This run's session cookies, per jar.
std::mutex gSessionLock;
std::map<std::string, std::vector<TCookie>>& Sessions() {
  static auto* sessions = new std::map<std::string, std::vector<TCookie>>;
  return *sessions;
}

[[noreturn]] void RaiseSystemError(int code) {
  SetInetLastError(static_cast<std::uint32_t>(code));
  RaiseInetError();
}

// The file's cookies with an expiry still ahead. Session cookies found there
// were left by an earlier run and have ended with it.
std::vector<TCookie> ReadFileCookies(const std::string& path) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return {};
    RaiseSystemError(errno);
  }
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseSystemError(errno);
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  const std::int64_t now = std::time(nullptr);
  std::vector<TCookie> cookies = ParseCookieJar(text);
  std::erase_if(cookies, [&](const TCookie& c) { return c.Session() || Expired(c, now); });
  return cookies;
}

// An exclusive lock on the jar's lock file for the life of the object. It
// also keeps out a second copy of the program.
class TJarLock {
public:
  explicit TJarLock(const std::string& jar) : FFd(::open((jar + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!FFd) return;
    while (::flock(FFd.Get(), LOCK_EX) != 0) {
      if (errno != EINTR) return;
    }
    FHeld = true;
  }
  explicit operator bool() const { return FHeld; }

private:
  TFd FFd;
  bool FHeld = false;
};

// Both halves of a jar while it is being changed.
struct TJarContents {
  std::vector<TCookie>& File;
  std::vector<TCookie>& Session;

  const TCookie* Find(const TCookie& key) const {
    for (const auto* list : {&File, &Session})
      for (const auto& c : *list)
        if (c.SameKey(key)) return &c;
    return nullptr;
  }
  void Remove(const TCookie& key) {
    std::erase_if(File, [&](const TCookie& c) { return c.SameKey(key); });
    std::erase_if(Session, [&](const TCookie& c) { return c.SameKey(key); });
  }
  void Put(const TCookie& cookie) {
    Remove(cookie);
    if (cookie.Session()) Session.push_back(cookie);
    else if (!Expired(cookie, std::time(nullptr))) File.push_back(cookie);
  }
};

// Reads, edits and writes the jar under its lock; the file is written only
// when its part changed.
bool EditJar(const std::string& path, const std::function<void(TJarContents&)>& edit) noexcept {
  try {
    const TJarLock lock(path);
    if (!lock) return false;
    std::vector<TCookie> file = ReadFileCookies(path);
    const std::vector<TCookie> before = file;
    const std::lock_guard guard(gSessionLock);
    TJarContents jar{file, Sessions()[path]};
    edit(jar);
    return file == before || WriteFileAtomically(path, FormatCookieJar(file), 0600);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool TCookie::SameKey(const TCookie& other) const {
  return Domain == other.Domain && IncludeSubdomains == other.IncludeSubdomains && Path == other.Path &&
         Name == other.Name;
}

std::vector<TCookie> ParseCookieJar(const std::string& text) {
  std::vector<TCookie> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TCookie c;
    static const std::string kHttpOnly = "#HttpOnly_";
    if (line.rfind(kHttpOnly, 0) == 0) {
      c.HttpOnly = true;
      line.erase(0, kHttpOnly.size());
    } else if (line.empty() || line[0] == '#') {
      continue;
    }
    const auto f = SplitTabs(line);
    if (f.size() < 7) continue;
    c.Domain = f[0];
    c.IncludeSubdomains = f[1] == "TRUE";
    c.Path = f[2];
    c.Secure = f[3] == "TRUE";
    c.Expires = std::strtoll(f[4].c_str(), nullptr, 10);
    c.Name = f[5];
    c.Value = f[6];
    if (c.Domain.empty() || c.Name.empty() || !FitsOneLine(c)) continue;
    out.push_back(Normalized(std::move(c)));
  }
  return out;
}

std::string FormatCookieLine(const TCookie& c) {
  return (c.HttpOnly ? "#HttpOnly_" : "") + c.Domain + '\t' + (c.IncludeSubdomains ? "TRUE" : "FALSE") + '\t' +
         c.Path + '\t' + (c.Secure ? "TRUE" : "FALSE") + '\t' + std::to_string(c.Expires) + '\t' + c.Name + '\t' +
         c.Value;
}

std::string FormatCookieJar(const std::vector<TCookie>& cookies) {
  std::string s = "# Netscape HTTP Cookie File\n";
  for (const auto& c : cookies)
    if (FitsOneLine(c)) s += FormatCookieLine(c) + '\n';
  return s;
}

std::vector<TCookie> ReadCookieJar(const std::string& path) {
  std::vector<TCookie> cookies = ReadFileCookies(path);
  const std::lock_guard guard(gSessionLock);
  const auto it = Sessions().find(path);
  if (it != Sessions().end()) cookies.insert(cookies.end(), it->second.begin(), it->second.end());
  return cookies;
}

bool StoreCookie(const TCookie& cookie, const std::string& path) {
  const TCookie c = Normalized(cookie);
  return EditJar(path, [&](TJarContents& jar) { jar.Put(c); });
}

bool MirrorAddedCookie(const TCookie& cookie, const std::string& path) {
  const TCookie c = Normalized(cookie);
  if (c.Domain.empty() || c.Name.empty()) return true;
  return EditJar(path, [&](TJarContents& jar) {
    const TCookie* held = jar.Find(c);
    if (!held || !(*held == c)) jar.Put(c);
  });
}

bool MirrorRemovedCookie(const TCookie& cookie, const std::string& path) {
  const TCookie c = Normalized(cookie);
  return EditJar(path, [&](TJarContents& jar) {
    const TCookie* held = jar.Find(c);
    if (held && *held == c) jar.Remove(c);
  });
}

TTransferCookies::TTransferCookies(std::string path) : FPath(std::move(path)) {}

std::vector<std::string> TTransferCookies::LinesForTransfer() {
  FHanded = ReadCookieJar(FPath);
  std::vector<std::string> lines;
  lines.reserve(FHanded.size());
  for (const auto& c : FHanded) lines.push_back(FormatCookieLine(c));
  return lines;
}

bool TTransferCookies::MergeBack(const std::vector<std::string>& curlLines) {
  std::string text;
  for (const auto& line : curlLines) text += line + '\n';
  const std::vector<TCookie> now = ParseCookieJar(text);
  return EditJar(FPath, [&](TJarContents& jar) {
    for (const auto& handed : FHanded) {
      const bool kept = std::any_of(now.begin(), now.end(), [&](const TCookie& c) { return c.SameKey(handed); });
      // Gone from libcurl's list: the server deleted it, or it ran out.
      // Unless the jar has been given a newer one meanwhile.
      const TCookie* held = jar.Find(handed);
      if (!kept && held && *held == handed) jar.Remove(handed);
    }
    for (const auto& c : now) {
      const bool unchanged = std::find(FHanded.begin(), FHanded.end(), c) != FHanded.end();
      if (!unchanged) jar.Put(c);
    }
  });
}

bool CookieMatchesUrl(const TCookie& cookie, const std::string& url, std::int64_t now) {
  if (Expired(cookie, now)) return false;
  // scheme://host[:port][/path]
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  const std::string scheme = AsciiLower(url.substr(0, schemeEnd));
  const auto hostStart = schemeEnd + 3;
  const auto hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
  std::string authority = url.substr(hostStart, hostEnd - hostStart);
  // The query and the fragment are no part of the path a cookie's path is matched against.
  const auto pathEnd = std::min(url.find_first_of("?#", hostEnd), url.size());
  std::string urlPath = url[hostEnd] == '/' ? url.substr(hostEnd, pathEnd - hostEnd) : "/";
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    host = authority.substr(1, authority.find(']') - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  host = AsciiLower(host);
  if (cookie.Secure && scheme != "https") return false;
  std::string domain = AsciiLower(cookie.Domain);
  if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  const bool exact = host == domain;
  const bool sub = host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                   host[host.size() - domain.size() - 1] == '.';
  if (!exact && !(cookie.IncludeSubdomains && sub)) return false;
  const std::string& cp = cookie.Path.empty() ? std::string("/") : cookie.Path;
  if (urlPath.compare(0, cp.size(), cp) != 0) return false;
  return urlPath.size() == cp.size() || cp.back() == '/' || urlPath[cp.size()] == '/';
}

bool JarHasCookie(const std::string& url, const std::string& name, const std::string& path) {
  const std::int64_t now = std::time(nullptr);
  for (const auto& c : ReadCookieJar(path))
    if (c.Name == name && CookieMatchesUrl(c, url, now)) return true;
  return false;
}
