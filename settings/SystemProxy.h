#pragma once
#include <string>

// The desktop's proxy for one address, as libproxy decides it from the
// desktop's settings (GNOME, KDE), a PAC file or the environment (http_proxy,
// no_proxy): a proxy address libcurl can use ("http://host:port",
// "socks5://host:port"), or empty for a direct connection. Asked afresh at
// every call; never fails. libproxy is opened at the first call; without it
// the answer is direct.
std::string SystemProxyFor(const std::string& url);
// The same from the libproxy of that file name, opened for this call only.
// Where it cannot be opened, or lacks a function, the answer is direct.
std::string SystemProxyFor(const std::string& url, const char* libproxyName);
