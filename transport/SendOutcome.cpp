#include "transport/SendOutcome.h"

TSendOutcome SendOutcome(const TPostResult& result) {
  if (result.Answer.empty()) return TSendOutcome::Empty;
  const std::string& word = result.Head.Outcome;
  if (word.empty()) {
    const bool success = result.Status >= 200 && result.Status < 300;
    return success ? TSendOutcome::Posted : TSendOutcome::NotPosted;
  }
  if (word == "posted") return TSendOutcome::Posted;
  if (word == "already-posted") return TSendOutcome::AlreadyPosted;
  if (word == "refused" || word == "not-registered" || word == "preview") return TSendOutcome::NotPosted;
  // "unknown", and any word this program does not know yet.
  return TSendOutcome::Unknown;
}
