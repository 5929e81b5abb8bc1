#pragma once
#include "transport/PostRunner.h"

// What became of one send, as far as the composer may trust it: the service's
// Corvalen-Outcome when the answer has one, else a page in a 2xx answer.
enum class TSendOutcome {
  Posted,
  AlreadyPosted,  // an earlier send of the same form is there
  NotPosted,      // refused, not registered, or an answer of a failure
  Unknown,        // sent, but nobody confirmed it
  Empty,          // no page came (the user stopped it, or the service sent none)
};

TSendOutcome SendOutcome(const TPostResult& result);

// Whether the service has the article: a sent copy is kept, the recovery copy may go.
inline bool IsPosted(TSendOutcome o) { return o == TSendOutcome::Posted || o == TSendOutcome::AlreadyPosted; }
