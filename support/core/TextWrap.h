#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

// How wide a piece of a line is: in octets (what a news server counts) or in
// characters (what a reader's screen shows).
enum class TWrapMeasure { Octets, Characters };

std::size_t TextWidth(std::string_view text, TWrapMeasure measure);

// The first piece of a line cut after a run of spaces so that it keeps within
// width, its trailing spaces counted when spacesCount; the whole line when it
// fits or has no such run. A word longer than width stays whole. Reads no
// further than it needs to.
std::string_view FirstPiece(std::string_view line, std::size_t width, TWrapMeasure measure, bool spacesCount);

// The line in such pieces; joined, they are the line.
std::vector<std::string_view> BreakAtSpaces(std::string_view line, std::size_t width, TWrapMeasure measure,
                                            bool spacesCount);
