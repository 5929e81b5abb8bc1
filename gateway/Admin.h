#pragma once
#include <iosfwd>

#include "gateway/CommandLine.h"

// Runs `corvalen-gateway admin ...` on the store the options name; the exit
// status. Throws Exception when the store cannot be opened.
int RunAdmin(const TCommandLine& cl, std::ostream& out, std::ostream& err);
