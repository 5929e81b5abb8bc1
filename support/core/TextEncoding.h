#pragma once
#include <string>
#include <string_view>

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Windows-1252, the 8-bit code page older message files were written in, as
// UTF-8. The five bytes the code page leaves undefined keep their C1 code points.
std::string Windows1252ToUtf8(std::string_view bytes);
