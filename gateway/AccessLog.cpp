#include "gateway/AccessLog.h"
#include "gateway/UtcTime.h"

#include <unistd.h>

#include <cerrno>

#include "support/core/StrUtils.h"

namespace {
thread_local TAccessNote gNote;

std::string Field(const std::string& value) {
  if (value.empty()) return "-";
  return PercentEncoded(value, [](unsigned char c) { return c > 0x20 && c < 0x7F && c != '%'; });
}
}  // namespace

TAccessNote& AccessNote() { return gNote; }

TAccessNote TakeAccessNote() {
  TAccessNote n = std::move(gNote);
  gNote = {};
  return n;
}

std::string AccessLogLine(const TAccessEntry& e) {
  return FormatUtc(e.When, "%Y-%m-%dT%H:%M:%SZ") + " " + Field(e.Client) + " " + Field(e.Method) + " " + Field(e.Path) + " " +
         std::to_string(e.Status) + " message-id=" + Field(e.Note.MessageId) + " groups=" + Field(e.Note.Groups) +
         " registration=" + Field(e.Note.Registration.substr(0, 16)) + "\n";
}

void WriteToStandardError(const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(2, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written must not stop the service
    done += static_cast<std::size_t>(n);
  }
}
