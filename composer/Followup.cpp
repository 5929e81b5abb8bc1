#include "composer/Followup.h"

#include <algorithm>

#include "composer/Rewrap.h"
#include "support/core/HeaderDecode.h"
#include "support/core/MessageId.h"
#include "support/core/StrUtils.h"
#include "support/core/TextEncoding.h"

namespace {

// A parameter of a Content-Type value, lower case; empty when absent.
std::string Parameter(std::string_view contentType, std::string_view name) {
  const std::string lower = AsciiLower(contentType);
  std::size_t pos = 0;
  while ((pos = lower.find(';', pos)) != std::string::npos) {
    ++pos;
    const auto eq = lower.find('=', pos);
    if (eq == std::string::npos) break;
    if (Trim(std::string_view(lower).substr(pos, eq - pos)) != name) continue;
    std::string value = Trim(std::string_view(lower).substr(eq + 1, lower.find(';', eq) - eq - 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

std::string UnQuotedPrintable(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '=') {
      out += in[i];
      continue;
    }
    if (i + 1 < in.size() && in[i + 1] == '\n') {  // a soft line break
      ++i;
      continue;
    }
    const int hi = i + 1 < in.size() ? HexDigitValue(in[i + 1]) : -1;
    const int lo = i + 2 < in.size() ? HexDigitValue(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      out += '=';
      continue;
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string ToUtf8(const std::string& bytes, const std::string& charset) {
  if ((charset.empty() || charset == "utf-8" || charset == "us-ascii") && IsValidUtf8(bytes)) return bytes;
  return IsValidUtf8(bytes) && charset != "iso-8859-1" && charset != "windows-1252" ? bytes : Windows1252ToUtf8(bytes);
}

std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// RFC 3676 4.2: a line ending in a space goes on in the next one of the same
// quote depth; a space after the quote marks is stuffing.
std::vector<std::string> JoinFlowed(const std::vector<std::string>& lines, bool delsp) {
  std::vector<std::string> out;
  std::size_t openDepth = 0;
  bool open = false;
  for (const std::string& raw : lines) {
    const std::size_t depth = std::min(raw.find_first_not_of('>'), raw.size());
    std::string text = raw.substr(depth);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    const bool flowed = !text.empty() && text.back() == ' ' && text != "-- ";
    if (flowed && delsp) text.pop_back();
    if (open && depth == openDepth) {
      out.back() += text;
    } else {
      out.push_back(std::string(depth, '>') + (depth > 0 && !text.empty() ? " " : "") + text);
    }
    open = flowed;
    openDepth = depth;
  }
  return out;
}

// An article from elsewhere may carry control characters, some of them
// encoded in its headers; in the new message they would only get it refused.
std::string WithoutControls(std::string s) {
  std::erase_if(s, [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; });
  return s;
}

bool IsReplyMark(std::string_view s) { return s.size() >= 3 && AsciiSameText(s.substr(0, 3), "re:"); }

}  // namespace

TParentArticle ReadParentArticle(std::string_view article) {
  TParentArticle p;
  std::size_t bodyStart = 0;
  std::string contentType, encoding;
  for (const std::string& h : UnfoldedHeaders(article, &bodyStart)) {
    const auto colon = h.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = AsciiLower(Trim(std::string_view(h).substr(0, colon)));
    const std::string value = Trim(std::string_view(h).substr(colon + 1));
    if (name == "message-id") p.MessageId = IsValidMessageId(value) ? value : std::string();
    else if (name == "from") p.From = WithoutControls(DecodeHeaderText(value));
    else if (name == "reply-to") p.ReplyTo = WithoutControls(DecodeHeaderText(value));
    else if (name == "newsgroups") p.Newsgroups = WithoutControls(value);
    else if (name == "followup-to") p.FollowupTo = WithoutControls(value);
    else if (name == "subject") p.Subject = WithoutControls(DecodeHeaderText(value));
    else if (name == "references") p.References = value;
    else if (name == "content-type") contentType = value;
    else if (name == "content-transfer-encoding") encoding = AsciiLower(value);
  }
  std::string body;
  for (const char c : article.substr(std::min(bodyStart, article.size())))
    if (c != '\r') body += c;
  if (encoding == "quoted-printable") {
    body = UnQuotedPrintable(body);
  } else if (encoding == "base64") {
    std::string compact, decoded;
    for (const char c : body)
      if (c != '\n' && c != ' ' && c != '\t') compact += c;
    if (UnBase64(compact, decoded)) body = decoded;
  }
  body = ToUtf8(body, Parameter(contentType, "charset"));
  std::erase_if(body, [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F; });
  p.Lines = PhysicalLines(body);
  if (Parameter(contentType, "format") == "flowed") p.Lines = JoinFlowed(p.Lines, Parameter(contentType, "delsp") == "yes");
  return p;
}

std::string ReplySubject(std::string_view subject) {
  std::string rest = Trim(subject);
  while (IsReplyMark(rest)) rest = Trim(std::string_view(rest).substr(3));
  return "Re: " + rest;
}

std::string FollowupReferences(std::string_view parentReferences, std::string_view parentId) {
  // A bad entry goes alone: the rest still threads.
  std::vector<std::string> ids;
  std::size_t pos = 0;
  while (pos < parentReferences.size()) {
    const auto start = parentReferences.find_first_not_of(" \t\r\n", pos);
    if (start == std::string_view::npos) break;
    const auto end = std::min(parentReferences.find_first_of(" \t\r\n", start), parentReferences.size());
    if (const std::string id(parentReferences.substr(start, end - start)); IsValidMessageId(id) && id != parentId)
      ids.push_back(id);
    pos = end;
  }
  ids.emplace_back(parentId);
  const auto length = [&ids] {
    std::size_t n = std::string_view("References:").size();
    for (const auto& id : ids) n += 1 + id.size();
    return n;
  };
  while (length() > kMaxReferencesLine && ids.size() > 4) ids.erase(ids.begin() + 1);
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : " ") + id;
  return out;
}

std::string AddressOf(std::string_view mailbox) {
  const auto open = mailbox.rfind('<');
  if (open != std::string_view::npos) {
    const auto close = mailbox.find('>', open);
    return Trim(mailbox.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
  }
  return Trim(mailbox.substr(0, mailbox.find('(')));
}

std::string AttributionName(std::string_view from) {
  std::string name;
  if (const auto open = from.rfind('<'); open != std::string_view::npos) {
    name = Trim(from.substr(0, open));
  } else if (const auto paren = from.find('('); paren != std::string_view::npos) {
    const auto close = from.rfind(')');
    name = Trim(from.substr(paren + 1, close == std::string_view::npos || close < paren ? std::string_view::npos : close - paren - 1));
  }
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name.empty() ? AddressOf(from) : name;
}

TFollowup MakeFollowup(const TParentArticle& parent) {
  TFollowup f;
  const std::string followupTo = Trim(parent.FollowupTo);
  f.ToPoster = AsciiSameText(followupTo, "poster");
  f.Groups = followupTo.empty() || f.ToPoster ? Trim(parent.Newsgroups) : followupTo;
  f.Groups.erase(std::remove_if(f.Groups.begin(), f.Groups.end(), [](char c) { return c == ' ' || c == '\t'; }),
                 f.Groups.end());
  f.Subject = ReplySubject(parent.Subject);
  f.References = FollowupReferences(parent.References, parent.MessageId);
  f.MailTo = AddressOf(parent.ReplyTo.empty() ? parent.From : parent.ReplyTo);

  // The text without its signature, and without blank lines around it.
  std::vector<std::string> lines = parent.Lines;
  if (const auto sig = std::find(lines.rbegin(), lines.rend(), "-- "); sig != lines.rend())
    lines.erase(std::prev(sig.base()), lines.end());
  const auto blank = [](const std::string& l) { return Trim(l).empty(); };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  const auto first = std::find_if_not(lines.begin(), lines.end(), blank);
  lines.erase(lines.begin(), first);

  f.Body = AttributionName(parent.From) + " wrote:\n";
  for (const std::string& l : lines) {
    const std::string quoted = l.empty() ? ">" : (l[0] == '>' ? ">" : "> ") + l;
    for (const std::string& piece : RewrapLines({quoted})) f.Body += piece + "\n";
  }
  f.Body += "\n";
  return f;
}

std::string WithReferencesLine(std::string_view otherHeaders, std::string_view references) {
  const std::string_view eol = otherHeaders.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string out;
  std::size_t pos = 0;
  while (pos < otherHeaders.size()) {
    auto end = otherHeaders.find('\n', pos);
    if (end == std::string_view::npos) end = otherHeaders.size();
    std::string_view line = otherHeaders.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (Trim(line).empty() || (line.size() >= 11 && AsciiSameText(line.substr(0, 11), "references:"))) continue;
    out += std::string(line) + std::string(eol);
  }
  return out + "References: " + std::string(references);
}
