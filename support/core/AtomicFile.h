#pragma once
#include <string>
#include <sys/types.h>

// Replaces a file whole or not at all: the text goes to a fresh file beside
// it, is flushed to disk and renamed over the old one, so a crash, a full disk
// or a failed write leaves the old file as it was.
//
// The new file gets `mode`, or the old file's permissions when `mode` is
// negative and the file exists (0600 when it does not). Answers false, with
// errno set, on any failure; the temporary file never stays behind.
//
// `failed`, when given, says which step failed: making the new file, or
// writing it and putting it in place.
enum class TAtomicStep { None, Create, Write };
bool WriteFileAtomically(const std::string& path, const std::string& text, mode_t mode = static_cast<mode_t>(-1),
                         TAtomicStep* failed = nullptr);

// The new file is "<path>.partial-<pid>-XXXXXX" until it is renamed; a writer
// killed half-way leaves it. This removes those in `folder` whose process is
// gone, and answers how many.
int RemoveLeftPartials(const std::string& folder);
