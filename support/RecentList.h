#pragma once
#include <string>

#include "support/core/StringList.h"

// Puts text first, drops every other entry equal to it ignoring case and keeps
// at most maxCount entries, the others in their order.
void InsertRecent(TStrings& list, const std::string& text, int maxCount);
