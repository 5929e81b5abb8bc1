#include "gateway/Article.h"

#include <unistd.h>

#include <cstdio>

#include "gateway/FormData.h"
#include "gateway/Random.h"
#include "support/core/StrUtils.h"
#include "support/core/StringList.h"

namespace {
bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Header text: refused, never cleaned, when it could end the header or smuggle another.
void CheckHeaderText(std::string_view what, std::string_view value) {
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n' || c == '\0')
      throw EBadRequest(400, std::string(what) + " must not hold a line break or a NUL byte");
    if ((u < 0x20 && c != '\t') || u == 0x7F)
      throw EBadRequest(400, std::string(what) + " holds a control character");
  }
  if (!IsValidUtf8(value)) throw EBadRequest(400, std::string(what) + " is not valid UTF-8 text");
}

std::string Base64(std::string_view in) {
  static const char tbl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += tbl[(v >> 6) & 63];
    out += tbl[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += tbl[v >> 18];
    out += tbl[(v >> 12) & 63];
    out += i + 1 < in.size() ? tbl[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// One run of non-ASCII words as encoded words of at most 75 characters,
// cut only between UTF-8 characters.
std::string EncodeRun(std::string_view run) {
  constexpr std::size_t maxBytes = 45;  // 60 base64 characters + 12 of framing
  std::string out;
  std::size_t pos = 0;
  while (pos < run.size()) {
    std::size_t end = std::min(run.size(), pos + maxBytes);
    while (end < run.size() && end > pos && (static_cast<unsigned char>(run[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?" + Base64(run.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return out;
}

// "Name: value" folded at spaces to keep lines near 78 octets; a line that
// still exceeds the hard limit is refused.
std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line = std::string(name) + ": ";
  std::size_t lineStart = 0;
  std::size_t pos = 0;
  bool first = true;
  while (pos <= value.size()) {
    const auto sp = value.find(' ', pos);
    const std::string_view word = value.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
    if (!first) {
      // A fold before blanks alone would leave a line of nothing but blanks.
      if (line.size() - lineStart + 1 + word.size() > 78 && word.find_first_not_of('\t') != std::string_view::npos) {
        line += "\r\n";
        lineStart = line.size();
      }
      line += ' ';
    }
    line += word;
    first = false;
    if (sp == std::string_view::npos) break;
    pos = sp + 1;
  }
  std::size_t start = 0;
  while (start <= line.size()) {
    const auto br = line.find("\r\n", start);
    const std::size_t len = (br == std::string::npos ? line.size() : br) - start;
    if (len > MaxLineOctets) throw EBadRequest(400, std::string(name) + " is too long for one header line");
    if (br == std::string::npos) break;
    start = br + 2;
  }
  return line + "\r\n";
}

std::string Required(std::string_view what, const std::string& value) {
  CheckHeaderText(what, value);
  std::string t = Trim(value);
  if (t.empty()) throw EBadRequest(400, std::string(what) + " must not be empty");
  return t;
}
}  // namespace

bool IsValidNewsgroupName(std::string_view name) {
  // components of letters, digits, "+", "-" and "_", joined by single dots
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  char prev = 0;
  for (const char c : name) {
    const bool part = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                      c == '-' || c == '_';
    if (!part && c != '.') return false;
    if (c == '.' && prev == '.') return false;
    prev = c;
  }
  return true;
}

std::vector<std::string> ParseNewsgroups(std::string_view value) {
  CheckHeaderText("The newsgroups", value);
  std::vector<std::string> groups;
  std::size_t pos = 0;
  while (true) {
    const auto comma = value.find(',', pos);
    const std::string name = Trim(value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (!IsValidNewsgroupName(name))
      throw EBadRequest(400, name.empty() ? "A newsgroup name is empty" : "\"" + name + "\" is not a valid newsgroup name");
    // The count is checked as each name comes, so a long list costs no more
    // than a scan: the duplicate check never sees more than the limit.
    bool dup = false;
    for (const auto& g : groups) dup = dup || AsciiSameText(g, name);
    if (!dup) groups.push_back(name);
    if (groups.size() > MaxGroupsPerPost)
      throw EBadRequest(400, "At most " + std::to_string(MaxGroupsPerPost) + " newsgroups may be named in one post");
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return groups;
}

std::string EncodeHeaderText(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::string out;
  std::string run;  // pending non-ASCII words, joined by their spaces
  auto flush = [&] {
    if (run.empty()) return;
    if (!out.empty()) out += ' ';
    out += EncodeRun(run);
    run.clear();
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const auto sp = text.find(' ', pos);
    const std::string_view word = text.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
    // Blanks after a run stay in it: blanks between two encoded words are not shown.
    if (!IsAscii(word) || (!run.empty() && word.find_first_not_of('\t') == std::string_view::npos)) {
      if (!run.empty()) run += ' ';
      run += word;
    } else {
      flush();
      if (!out.empty()) out += ' ';
      out += word;
    }
    if (sp == std::string_view::npos) break;
    pos = sp + 1;
  }
  flush();
  return out;
}

std::string FormatArticleDate(std::time_t when) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string MessageIdDomain() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return "corvalen-gateway.invalid";
  const std::string name = host;
  const bool usable = name.find('.') != std::string::npos && IsValidNewsgroupName(name) &&
                      name.find_first_of("+_") == std::string::npos;
  return usable ? name : "corvalen-gateway.invalid";
}

std::string MakeMessageId(std::string_view domain) {
  std::tm tm{};
  const std::time_t now = std::time(nullptr);
  gmtime_r(&now, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  const std::string left = std::string(stamp) + "." + RandomHex(12);
  const std::size_t room = MaxMessageIdOctets - left.size() - 3;  // "<", "@", ">"
  return "<" + left + "@" + std::string(domain.substr(0, room)) + ">";
}

TArticle BuildArticle(const TArticleFields& fields, std::time_t when, const std::string& messageId) {
  TArticle a;
  const std::string from = Required("The sender (From)", fields.From);
  a.Groups = ParseNewsgroups(fields.Newsgroups);
  a.Subject = Required("The subject", fields.Subject);
  CheckHeaderText("The organization", fields.Organization);
  const std::string org = Trim(fields.Organization);

  if (fields.Body.find('\0') != std::string::npos) throw EBadRequest(400, "The message text holds a NUL byte");
  if (!IsValidUtf8(fields.Body)) throw EBadRequest(400, "The message text is not valid UTF-8 text");
  const TStrings lines = SplitLines(fields.Body);
  for (const auto& l : lines)
    if (l.size() > MaxLineOctets)
      throw EBadRequest(400, "A line of the message text is longer than " + std::to_string(MaxLineOctets) + " octets");

  std::string groups;
  for (const auto& g : a.Groups) groups += (groups.empty() ? "" : ",") + g;
  a.MessageId = messageId;

  std::string& t = a.Text;
  t += HeaderLine("From", EncodeHeaderText(from));
  t += HeaderLine("Newsgroups", groups);
  t += HeaderLine("Subject", EncodeHeaderText(a.Subject));
  if (!org.empty()) t += HeaderLine("Organization", EncodeHeaderText(org));
  t += HeaderLine("Date", FormatArticleDate(when));
  t += HeaderLine("Message-ID", messageId);
  t += "Path: not-for-mail\r\n";
  bool printable = !fields.UserAgent.empty() && fields.UserAgent.size() + 12 <= MaxLineOctets;
  for (const char c : fields.UserAgent) printable = printable && c >= 0x20 && c <= 0x7E;
  if (printable) t += "User-Agent: " + fields.UserAgent + "\r\n";
  t += "MIME-Version: 1.0\r\n";
  t += "Content-Type: text/plain; charset=UTF-8\r\n";
  t += std::string("Content-Transfer-Encoding: ") + (IsAscii(fields.Body) ? "7bit" : "8bit") + "\r\n";
  t += "\r\n";
  for (const auto& l : lines) t += l + "\r\n";
  return a;
}
