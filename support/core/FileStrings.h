#pragma once
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// Whole texts to and from streams and files, byte for byte.

// Count bytes from the current position (-1: up to the end); a short read gives a shorter string.
std::string ReadStreamString(std::istream& stream, std::int32_t count);
// Raises EWriteError "Stream write error" unless every byte was written.
void WriteStreamString(std::ostream& stream, const std::string& text);

// Raises EFOpenError "Cannot open file <name>".
std::string LoadFileString(const std::string& fileName);
// Replaces the file; raises EFCreateError "Cannot create file <name>" or EWriteError.
void SaveFileString(const std::string& fileName, const std::string& text);
