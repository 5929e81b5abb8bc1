#include "transport/CookieJar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "settings/DataFolder.h"
#include "support/core/AtomicFile.h"
#include "support/core/StrUtils.h"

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

bool SameCookie(const TCookie& a, const TCookie& b) {
  return AsciiSameText(a.Domain, b.Domain) && a.Path == b.Path && a.Name == b.Name;
}

// A tab, a line break or another control character in a text would end its
// field or its line in the file, so such a cookie is neither read nor kept.
bool FitsOneLine(const TCookie& c) {
  for (const std::string* t : {&c.Domain, &c.Path, &c.Name, &c.Value})
    for (const char ch : *t)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return false;
  return true;
}

}  // namespace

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
    out.push_back(std::move(c));
  }
  return out;
}

std::string FormatCookieJar(const std::vector<TCookie>& cookies) {
  std::string s = "# Netscape HTTP Cookie File\n";
  for (const auto& c : cookies) {
    if (!FitsOneLine(c)) continue;
    if (c.HttpOnly) s += "#HttpOnly_";
    s += c.Domain + '\t' + (c.IncludeSubdomains ? "TRUE" : "FALSE") + '\t' + c.Path + '\t' +
         (c.Secure ? "TRUE" : "FALSE") + '\t' + std::to_string(c.Expires) + '\t' + c.Name + '\t' + c.Value + '\n';
  }
  return s;
}

std::vector<TCookie> ReadCookieJar(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return ParseCookieJar(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

bool StoreCookie(const TCookie& cookie, const std::string& path) {
  std::vector<TCookie> jar = ReadCookieJar(path);
  std::erase_if(jar, [&](const TCookie& c) { return SameCookie(c, cookie); });
  const std::int64_t now = std::time(nullptr);
  if (cookie.Expires == 0 || cookie.Expires > now) jar.push_back(cookie);
  const std::string text = FormatCookieJar(jar);
  return WriteFileAtomically(path, text, 0600);
}

bool CookieMatchesUrl(const TCookie& cookie, const std::string& url, std::int64_t now) {
  if (cookie.Expires != 0 && cookie.Expires <= now) return false;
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
