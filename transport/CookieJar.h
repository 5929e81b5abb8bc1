#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The one cookie jar shared by the network layer (libcurl reads and writes it
// as its cookie file) and the web view (which mirrors its cookies into it).
// Netscape cookie-file format, in the program's data folder, mode 0600.
//
// Rule for writers: libcurl loads the jar before each request and writes it
// back after it; the web view merges single cookies in with StoreCookie. The
// two never run at once (the viewer is modal and no request runs meanwhile).

struct TCookie {
  std::string Domain;      // host, or ".example.org" for subdomains too
  bool IncludeSubdomains = false;
  std::string Path = "/";
  bool Secure = false;
  bool HttpOnly = false;
  std::int64_t Expires = 0;  // seconds since the epoch; 0 for a session cookie
  std::string Name;
  std::string Value;
};

std::string CookieJarPath();

// Parses a Netscape cookie file's text; malformed lines are skipped.
std::vector<TCookie> ParseCookieJar(const std::string& text);
std::string FormatCookieJar(const std::vector<TCookie>& cookies);

std::vector<TCookie> ReadCookieJar(const std::string& path = CookieJarPath());
// Replaces the cookie of the same domain, path and name, or adds it; an
// expired cookie removes it. Written to a temporary file and renamed.
bool StoreCookie(const TCookie& cookie, const std::string& path = CookieJarPath());

// Whether the jar holds an unexpired cookie of that name that would be sent to url.
bool CookieMatchesUrl(const TCookie& cookie, const std::string& url, std::int64_t now);
bool JarHasCookie(const std::string& url, const std::string& name, const std::string& path = CookieJarPath());
