#pragma once
#include <string>

#include "transport/ServiceConnection.h"

// One post on the posting worker while the progress dialog is up. The
// user-interface thread sleeps in the event loop until the worker reports a
// change or the user acts, and drives the dialog's line and bar from the
// worker at each wake. Cancel stops the worker.
struct TPostResult {
  std::string Answer;  // the page; empty after a stop (or an empty page)
  std::string Error;   // the failure's message; empty after success and after a stop
  bool Cancelled = false;  // the user pressed Cancel while it ran
  long Status = 0;          // the answer's HTTP status; 0 without one
  std::string ContentType;  // and its type
  TInetAnswerHead Head;     // the service's word on a post
};

// Opens a nested progress level with "Processing request..." and closes it
// again, also when something raises.
TPostResult RunPost(const std::string& body);

// As RunPost for a GET of path (with its query), such as an article's.
TPostResult RunFetch(const std::string& path);

// As RunPost, raising Exception with the worker's error text; the answer is
// empty when the request was stopped.
TPostResult RunPostOrRaise(const std::string& body);
