/*
 * Reads news links and typed Message-IDs into a target, where anything unusable becomes the None
 * kind. ParseNewsUrl strips scheme, server and query, decodes the rest, then takes it as an
 * article if it holds an "@" and as a group otherwise. Articles pass through ArticleTarget, so
 * links and typed identifiers meet the same check.
 */
#include "composer/NewsUrl.h"

#include "support/core/MessageId.h"
#include "support/core/StrUtils.h"

namespace {

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Two more characters must follow the percent sign. "%40" gives 4 * 16 + 0 = 64, an "@"; an
    // incomplete "%4" or a non-hex "%zz" is copied as it stands.
    const int hi = s[i] == '%' && i + 2 < s.size() ? HexDigitValue(s[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigitValue(s[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsGroupName(std::string_view name) {
  // Empty parts between dots are refused here; the character list below leaves out "*", so
  // wildcards fail too.
  if (name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
          c == '-' || c == '_'))
      return false;
  return true;
}

}  // namespace

TNewsTarget ArticleTarget(std::string_view messageId) {
  std::string id = Trim(messageId);
  if (!id.empty() && id.front() != '<') id = "<" + id + ">";
  if (!IsValidMessageId(id)) return {};
  return {TNewsTarget::TKind::Article, id};
}

TNewsTarget ParseNewsUrl(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string scheme = AsciiLower(url.substr(0, colon));
  if (scheme != "news" && scheme != "snews" && scheme != "nntp") return {};
  std::string_view rest = url.substr(colon + 1);
  const bool server = rest.substr(0, 2) == "//";
  if (server) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    // A server with no path leaves an empty rest, which IsGroupName then refuses.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  } else if (scheme == "nntp") {
    return {};  // nntp: URLs always name their server
  }
  // Cut before decoding, so an encoded "%3F" or "%23" stays part of the name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::string path = PercentDecoded(rest);
  if (scheme != "nntp" && path.find('@') != std::string::npos) return ArticleTarget(path);
  // "comp.lang.c/123" becomes "comp.lang.c"; with no slash the whole path is the group.
  const std::string group = scheme == "nntp" ? path.substr(0, path.find('/')) : path;
  if (!IsGroupName(group)) return {};
  return {TNewsTarget::TKind::Group, group};
}

bool IsNewsUrl(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = AsciiLower(text.substr(0, colon));
  return scheme == "news" || scheme == "snews" || scheme == "nntp";
}
