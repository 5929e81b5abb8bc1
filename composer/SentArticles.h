#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "settings/MessageFile.h"

// Taking back what was sent: the Sent folder's copies hold the Message-ID the
// service gave each article, which a cancel or a replacement names.

struct TSentEntry {
  std::string File;
  std::string MessageId;  // empty for a copy kept before the service said it
  TMessageTexts Texts;
  std::time_t When = 0;  // when the copy was written
};

// The copies in the Sent folder that can be read, newest first.
std::vector<TSentEntry> SentEntries();

// The form of a cancel: the field ID with the Message-ID.
std::string CancelRequest(const std::string& messageId);
// The form of a send with "SU", the Message-ID the article replaces.
std::string WithReplacement(const std::string& postRequest, const std::string& messageId);

// Asks once (through the dialog seam) and cancels the article of a Sent copy
// at the service; says what became of it. True when the service cancelled it.
bool CancelSentArticle(const std::string& file);

// `pellomar --cancel FILE`: the same without the composer window; the exit status.
int RunCancelCommand(const std::string& file);
