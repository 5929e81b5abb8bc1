#pragma once
#include <ctime>
#include <string>

// What a request's handler knows for the log line beyond the request itself.
struct TAccessNote {
  std::string MessageId, Groups;  // of the article posted or shown
  std::string Registration;       // the registration cookie's hash, never its value
  std::string Outcome;            // of a send or preview, for the metrics: "posted", "refused", ...
};

// The note of the request the calling thread serves; TakeAccessNote hands it
// over and leaves an empty one for the thread's next request.
TAccessNote& AccessNote();
TAccessNote TakeAccessNote();

struct TAccessEntry {
  std::time_t When = 0;
  std::string Client, Method, Path;
  int Status = 0;
  TAccessNote Note;
};

// One line, ending in a line break: time, client, method, path, status and the
// note's fields, "-" for what is unknown. Every field is printable ASCII
// without spaces (anything else is %XX), so a request cannot forge a line.
// Only a prefix of the registration's hash is written: enough to find it in
// the registrations file.
std::string AccessLogLine(const TAccessEntry& e);

// Writes the line to standard error in one call, so that lines of requests
// served at once never interleave.
void WriteToStandardError(const std::string& line);
