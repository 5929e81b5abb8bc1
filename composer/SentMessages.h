#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "settings/MessageFile.h"

// A copy of every message the service posted, one message file per request,
// with the Message-ID it was given, so that a correction starts from what the
// service was given.

// $XDG_DATA_HOME/Pellomar/Sent, created with mode 0700 when missing; its name
// is what the Load dialog's side bar shows.
std::string SentFolder();

// "20261222-143005 Subject.PMR" in local time; characters that a file name
// on one of the desktops cannot hold become "_", and a long subject is cut.
std::string SentFileName(std::time_t when, std::string_view subject);

// Stores the texts and the Message-ID (none when empty) under SentFileName in
// SentFolder, atomically and with mode 0600; a name already taken gets " (2)",
// " (3)", ... Answers the file's path; raises Exception when it cannot be written.
std::string StoreSentMessage(const TMessageTexts& texts, std::time_t when, std::string_view messageId);

// The copy in SentFolder that holds this Message-ID; empty when there is none.
std::string FindSentCopy(std::string_view messageId);
