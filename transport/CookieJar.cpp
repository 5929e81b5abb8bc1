#include "CookieJar.h"

#include "DataFolder.h"

std::string CookieJarPath() { return ProgramDataFolder() + "/cookies.txt"; }
