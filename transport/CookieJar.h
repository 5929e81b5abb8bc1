#pragma once
#include <string>

// The one cookie jar (Netscape cookie file) shared by the network layer and
// the web view, in the program's data folder, mode 0600.
std::string CookieJarPath();
