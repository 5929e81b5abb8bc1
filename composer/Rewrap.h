#pragma once
#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t kRewrapColumns = 72;

// The lines with each paragraph wrapped anew within width characters: the
// lines of a paragraph (same quote prefix such as "> " or "> > ", up to an
// empty line) joined and broken again at spaces, each under that prefix.
// Indented lines, the "-- " signature separator and everything after it stay
// as they are.
std::vector<std::string> RewrapLines(const std::vector<std::string>& lines, std::size_t width = kRewrapColumns);
