#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Lower-case hex of `bytes` bytes from the kernel's CSPRNG.
std::string RandomHex(std::size_t bytes);

// Lower-case hex SHA-256; registration tokens are kept only in this form.
std::string Sha256Hex(std::string_view data);
