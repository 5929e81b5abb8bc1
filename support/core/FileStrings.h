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
// As LoadFileString for a file named from outside: one that is not a regular
// file (a FIFO would block, a device never end) or is larger than maxBytes is
// refused before a byte is read, with EFileRefused naming it.
std::string LoadRegularFileString(const std::string& fileName, std::uint64_t maxBytes);
// Replaces the file; raises EFCreateError "Cannot create file <name>" or EWriteError.
void SaveFileString(const std::string& fileName, const std::string& text);
// Replaces a document whole or not at all (a new file beside it, renamed over
// it), so a full disk or a failed write leaves the old one as it was. The old
// file's permissions stay; a new file gets the usual ones (0666 less the
// umask). A symbolic link is followed, the link itself stays. Raises
// EFCreateError "Cannot create file <name>" or EWriteError naming the file,
// the reason and that the previous file is unchanged.
void ReplaceFileString(const std::string& fileName, const std::string& text);
