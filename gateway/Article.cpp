#include "gateway/Article.h"

#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "gateway/ExtraHeaders.h"
#include "gateway/FlowedText.h"
#include "gateway/FormData.h"
#include "gateway/Mailbox.h"
#include "gateway/Random.h"
#include "support/core/StrUtils.h"
#include "support/core/StringList.h"

namespace {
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
  std::set<std::string, std::less<>> seen;
  std::size_t pos = 0;
  while (true) {
    const auto comma = value.find(',', pos);
    const std::string name = Trim(value.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (!IsValidNewsgroupName(name))
      throw EBadRequest(400, name.empty() ? "A newsgroup name is empty" : "\"" + name + "\" is not a valid newsgroup name");
    if (seen.insert(name).second) groups.push_back(name);
    // Refused at the fifth name already, so a long list costs no more than five.
    if (groups.size() > MaxGroupsPerPost)
      throw EBadRequest(400, "At most " + std::to_string(MaxGroupsPerPost) + " newsgroups may be named in one post");
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return groups;
}

void CheckLocalPosting(const TArticle& article, std::size_t maxOctets) {
  for (const auto& g : article.Groups) {
    const std::string why = [&]() -> std::string {
      if (g.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) return "has capital letters; newsgroup names are lower case";
      if (g == "junk" || g == "control" || g == "poster" || g == "to" || g.rfind("control.", 0) == 0 || g.rfind("to.", 0) == 0)
        return "is reserved for the news servers' own use";
      for (const char* word : {"all", "ctl"})
        if (g == word || g.rfind(std::string(word) + ".", 0) == 0 || g.find("." + std::string(word) + ".") != std::string::npos ||
            (g.size() > 4 && g.compare(g.size() - 4, 4, "." + std::string(word)) == 0))
          return std::string("has the reserved component \"") + word + "\"";
      return {};
    }();
    if (!why.empty()) throw EBadRequest(400, "The newsgroup \"" + g + "\" " + why);
  }
  if (article.Text.size() > maxOctets)
    throw EBadRequest(413, "The article is " + std::to_string(article.Text.size()) + " octets, more than the " +
                               std::to_string(maxOctets) + " this gateway takes");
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

bool IsValidDomain(std::string_view name) {
  // labels of letters, digits and inner hyphens, joined by single dots
  if (name.empty() || name.size() > 200) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '.';
    if (c == '.') {
      if (label == 0 || name[i - 1] == '-') return false;
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c == '-' && label > 0)) {
      ++label;
    } else {
      return false;
    }
  }
  return true;
}

std::string MessageIdDomainFor(const std::string& hostName) {
  const bool dotted = hostName.find('.') != std::string::npos && IsValidDomain(hostName) &&
                      hostName != "localhost.localdomain";
  return dotted ? hostName : std::string();
}

std::string MessageIdDomain() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  if (std::string own = MessageIdDomainFor(host); !own.empty()) return own;
  // A short name may have a dotted one in the resolver (hosts file or DNS).
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string canonical;
  if (::getaddrinfo(host, nullptr, &hints, &res) == 0) {
    if (res && res->ai_canonname) canonical = res->ai_canonname;
    ::freeaddrinfo(res);
  }
  return MessageIdDomainFor(canonical);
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
  const TMailbox from = ParseMailbox("The sender (From)", Required("The sender (From)", fields.From));
  a.Groups = ParseNewsgroups(fields.Newsgroups);
  a.Subject = Required("The subject", fields.Subject);
  CheckHeaderText("The organization", fields.Organization);
  const std::string org = Trim(fields.Organization);
  TExtraHeaders extra = BuildExtraHeaders(fields.ReplyTo, fields.OtherHeaders);

  if (fields.Body.find('\0') != std::string::npos) throw EBadRequest(400, "The message text holds a NUL byte");
  if (!IsValidUtf8(fields.Body)) throw EBadRequest(400, "The message text is not valid UTF-8 text");
  if (fields.Body.find_first_not_of(" \t\r\n") == std::string::npos)
    throw EBadRequest(400, "The message text is empty");
  const std::vector<std::string> lines = FlowedLines(SplitLines(fields.Body));

  std::string groups;
  for (const auto& g : a.Groups) groups += (groups.empty() ? "" : ",") + g;
  a.MessageId = messageId;

  std::string& t = a.Text;
  t += MailboxField("From", from);
  THeaderField ng("Newsgroups");  // at most four names: one line, as servers read it best
  ng.Put({{" ", groups, false}});
  t += ng.Finish();
  t += UnstructuredField("Subject", a.Subject);
  if (!org.empty()) t += UnstructuredField("Organization", org);
  t += extra.Text;
  a.ExtraHeaders = std::move(extra.Names);
  t += "Date: " + FormatArticleDate(when) + "\r\n";
  t += "Message-ID: " + messageId + "\r\n";
  t += "Path: not-for-mail\r\n";
  bool printable = !fields.UserAgent.empty() && fields.UserAgent.size() + 12 <= MaxLineOctets;
  for (const char c : fields.UserAgent) printable = printable && c >= 0x20 && c <= 0x7E;
  if (printable) t += "User-Agent: " + fields.UserAgent + "\r\n";
  t += "MIME-Version: 1.0\r\n";
  t += std::string("Content-Type: ") + kFlowedContentType + "\r\n";
  t += std::string("Content-Transfer-Encoding: ") + (IsAscii(fields.Body) ? "7bit" : "8bit") + "\r\n";
  t += "\r\n";
  for (const auto& l : lines) t += l + "\r\n";
  return a;
}
