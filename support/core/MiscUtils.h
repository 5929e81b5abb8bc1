#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Cuts text at the first separator: head gets what stands before it, text keeps
// what follows it. Without a separator head gets all of text and text empties.
void SplitAtChar(std::string& text, char separator, std::string& head);

// True when the text holds any character of code above 32.
bool IsNonBlank(std::string_view text);
