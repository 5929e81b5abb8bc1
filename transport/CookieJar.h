#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The one cookie jar shared by the network layer (libcurl) and the web view.
// Cookies with an expiry live in a Netscape cookie file in the program's data
// folder (mode 0600, replaced whole on every change); cookies without one live
// in this process only and end with it, as in a browser.
//
// Writers: the network layer merges what a request changed, the web view
// mirrors single cookies. They may run at once (and so may a second copy of
// the program), so every change reads, edits and writes the file under an
// exclusive lock on a lock file beside it.
//
// Reading a jar that exists but cannot be read raises the system error of the
// failed read (through the network error texts); a missing jar is empty.

struct TCookie {
  std::string Domain;      // host, or ".example.org" for subdomains too
  bool IncludeSubdomains = false;
  std::string Path = "/";
  bool Secure = false;
  bool HttpOnly = false;
  std::int64_t Expires = 0;  // seconds since the epoch; 0 for a session cookie
  std::string Name;
  std::string Value;

  bool Session() const { return Expires == 0; }
  // Same domain, path and name: one replaces the other.
  bool SameKey(const TCookie& other) const;
  bool operator==(const TCookie&) const = default;
};

std::string CookieJarPath();

// Netscape cookie-file text; malformed lines are skipped.
std::vector<TCookie> ParseCookieJar(const std::string& text);
std::string FormatCookieJar(const std::vector<TCookie>& cookies);
// One cookie as a line of that format, as libcurl takes it.
std::string FormatCookieLine(const TCookie& cookie);

// Every unexpired cookie: the file's and this run's session cookies. What the
// web view is given when it opens, and what libcurl is given before a request.
std::vector<TCookie> ReadCookieJar(const std::string& path = CookieJarPath());

// Replaces the cookie of the same domain, path and name, or adds it; an
// expired cookie removes it. False when the jar could not be read or written.
bool StoreCookie(const TCookie& cookie, const std::string& path = CookieJarPath());

// The web view's changes. A cookie the view was handed from the jar comes back
// as added, and the one it replaces as removed: the jar is left alone when it
// already holds that cookie, and a removal applies only while the jar still
// holds the removed value (not a newer one from the network layer).
bool MirrorAddedCookie(const TCookie& cookie, const std::string& path = CookieJarPath());
bool MirrorRemovedCookie(const TCookie& cookie, const std::string& path = CookieJarPath());

// One request's view of the jar: the cookie lines handed to libcurl before it,
// and libcurl's list after it (CURLINFO_COOKIELIST) merged back. Only what the
// server changed is applied, so cookies the web view stored meanwhile stay.
class TTransferCookies {
public:
  explicit TTransferCookies(std::string path = CookieJarPath());
  // Raises when the jar cannot be read.
  std::vector<std::string> LinesForTransfer();
  // Adds, replaces and removes what differs between the lines handed over and
  // libcurl's list; false when the jar could not be read or written.
  bool MergeBack(const std::vector<std::string>& curlLines);

private:
  std::string FPath;
  std::vector<TCookie> FHanded;
};

// Whether the jar holds an unexpired cookie of that name that would be sent to url.
bool CookieMatchesUrl(const TCookie& cookie, const std::string& url, std::int64_t now);
// Raises when the jar cannot be read.
bool JarHasCookie(const std::string& url, const std::string& name, const std::string& path = CookieJarPath());
