#pragma once
#include <string>
#include <vector>

#include "composer/PostRequest.h"
#include "settings/MessageFile.h"
#include "transport/PostRunner.h"

// Messages that wait to be sent: one message file per batch of newsgroups
// still to go, in $XDG_DATA_HOME/Pellomar/Outbox. A file taken out of the
// folder is not sent.

// Created with mode 0700 when missing; the Load dialog's side bar shows it.
std::string OutboxFolder();

// Puts each batch (its newsgroups joined by ",") in the folder as a file of
// its own holding `texts` with those newsgroups, written whole or not at all.
// `texts.Signature` is what goes out as the signature. Raises Exception.
void PutInOutbox(const TMessageTexts& texts, const std::vector<std::string>& batches);

// The waiting files, oldest first.
std::vector<std::string> OutboxFiles();

// The request a waiting message goes out with.
TPostFields PostFieldsOf(const TMessageTexts& texts);

// No connection, a name that does not resolve, or the service says it is
// unavailable (503): the message can wait for the service.
bool ServiceUnreachable(const TPostResult& result);

// The pause before the next try after `failures` failed ones in a row:
// 30 s, doubling, at most 15 min.
int RetryDelaySeconds(int failures);
inline constexpr int kFirstRetrySeconds = 30;
inline constexpr int kLastRetrySeconds = 15 * 60;
