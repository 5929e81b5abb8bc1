#pragma once
#include <string>

// The desktop's proxy for one address, as libproxy decides it from the
// desktop's settings (GNOME, KDE), a PAC file or the environment (http_proxy,
// no_proxy): a proxy address libcurl can use ("http://host:port",
// "socks5://host:port"), or empty for a direct connection. Asked afresh at
// every call; never fails.
std::string SystemProxyFor(const std::string& url);
