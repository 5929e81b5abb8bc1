#pragma once
#include <ctime>
#include <string>

// A moment as UTC text in strftime's format; the gateway's pages, cookies and
// logs all speak UTC.
inline std::string FormatUtc(std::time_t when, const char* format) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, format, &tm));
}
