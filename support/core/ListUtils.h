#pragma once
#include <string>
#include <string_view>

#include "support/core/StringList.h"

// Items of a comma-separated text, each trimmed; empty items between commas
// stay, a final comma adds none.
TStrings ParseCommaList(std::string_view text);

// The entries joined by "," with nothing added.
void JoinCommaList(const TStrings& list, std::string& text);
