#include "gateway/ExtraHeaders.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "gateway/Article.h"
#include "gateway/FormData.h"
#include "gateway/HeaderText.h"
#include "gateway/MailCopies.h"
#include "gateway/Mailbox.h"
#include "support/core/MessageId.h"
#include "support/core/StrUtils.h"

namespace {

enum class TValueKind {
  Text,          // unstructured: 8-bit words go as encoded words
  Groups,        // newsgroup names, or "poster"
  Distribution,  // distribution names
  Addresses,     // "nobody", "poster" or mailboxes
  Ascii,         // structured: ASCII only, folded at blanks
  MessageIds,    // Message-IDs separated by blanks
};

struct TAllowed {
  std::string_view Name;
  TValueKind Kind;
};

constexpr std::array<TAllowed, 9> kAllowed = {{
    {"Followup-To", TValueKind::Groups},
    {"References", TValueKind::MessageIds},
    {"Keywords", TValueKind::Text},
    {"Summary", TValueKind::Text},
    {"Distribution", TValueKind::Distribution},
    {"Expires", TValueKind::Ascii},
    {"Archive", TValueKind::Ascii},
    {"Mail-Copies-To", TValueKind::Addresses},
    {"X-No-Archive", TValueKind::Text},
}};

constexpr const char* kAllowedList =
    "Followup-To, References, Keywords, Summary, Distribution, Expires, Archive, Mail-Copies-To, X-No-Archive and X- headers";

// Headers that have a form field of their own.
constexpr std::array<std::string_view, 5> kOwnField = {"From", "Newsgroups", "Subject", "Organization", "Reply-To"};

bool IsFieldNameChar(char c) { return c > 32 && c < 127 && c != ':'; }

[[noreturn]] void Refuse(std::string_view name, const std::string& why) {
  throw EBadRequest(400, "The header " + std::string(name) + " " + why);
}

// Comma-separated items, blanks around them dropped; an empty one is refused.
std::vector<std::string> CommaItems(std::string_view name, std::string_view value) {
  std::vector<std::string> items;
  while (true) {
    const auto comma = value.find(',');
    std::string item = Trim(value.substr(0, comma));
    if (item.empty()) Refuse(name, "has an empty entry between commas");
    items.push_back(std::move(item));
    if (comma == std::string_view::npos) return items;
    value.remove_prefix(comma + 1);
  }
}

std::string JoinedOnOneLine(std::string_view name, const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& i : items) joined += (joined.empty() ? "" : ",") + i;
  THeaderField f(name);
  f.Put({{" ", joined, false}});
  return f.Finish();
}

bool IsDistributionName(std::string_view d) {
  if (d.empty() || !std::isalpha(static_cast<unsigned char>(d[0]))) return false;
  return std::all_of(d.begin(), d.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '_';
  });
}

std::string Field(std::string_view name, TValueKind kind, const std::string& value) {
  switch (kind) {
    case TValueKind::Text:
      return UnstructuredField(name, value);
    case TValueKind::Groups: {
      if (AsciiSameText(value, "poster")) return JoinedOnOneLine(name, {"poster"});
      try {
        return JoinedOnOneLine(name, ParseNewsgroups(value));
      } catch (const EBadRequest& e) {
        Refuse(name, "names newsgroups, or is \"poster\": " + e.Message());
      }
    }
    case TValueKind::Distribution: {
      const auto items = CommaItems(name, value);
      for (const auto& d : items)
        if (!IsDistributionName(d)) Refuse(name, "has \"" + d + "\", which is not a distribution name");
      return JoinedOnOneLine(name, items);
    }
    case TValueKind::Addresses:
      if (AsciiSameText(value, "nobody") || AsciiSameText(value, "poster")) return JoinedOnOneLine(name, {value});
      return MailboxListField(name, ParseMailboxList("The header " + std::string(name), value));
    case TValueKind::MessageIds: {
      bool valid = false;
      const std::vector<std::string> ids = SplitMessageIds(value, &valid);
      if (!valid) Refuse(name, "must be a list of Message-IDs such as <part@example.org>, separated by blanks");
      std::vector<THeaderPiece> pieces;
      for (const auto& id : ids) pieces.push_back({" ", id, false});
      THeaderField f(name);
      f.Put(pieces);
      return f.Finish();
    }
    case TValueKind::Ascii:
      break;
  }
  if (!IsAscii(value)) Refuse(name, "must be plain ASCII text");
  THeaderField f(name);
  f.Put(HeaderPieces(value, nullptr));
  return f.Finish();
}

}  // namespace

TExtraHeaders BuildExtraHeaders(std::string_view replyTo, std::string_view otherLines) {
  TExtraHeaders out;
  const std::string what = "The reply address (Reply-To)";
  CheckHeaderText(what, replyTo);
  if (const std::string rt = Trim(replyTo); !rt.empty()) {
    out.Text += MailboxListField("Reply-To", ParseMailboxList(what, rt));
    out.Names.emplace_back("Reply-To");
  }

  std::size_t number = 0;
  while (!otherLines.empty()) {
    const auto lf = otherLines.find('\n');
    const std::string_view line = otherLines.substr(0, lf);
    otherLines.remove_prefix(lf == std::string_view::npos ? otherLines.size() : lf + 1);
    ++number;
    const std::string where = "Line " + std::to_string(number) + " of the other headers";
    // A CR here would end the header and start one of the sender's choosing.
    CheckHeaderText(where, line);
    if (Trim(line).empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) throw EBadRequest(400, where + " is not in the form \"Name: value\"");
    const std::string_view typed = line.substr(0, colon);
    if (typed.empty()) throw EBadRequest(400, where + " has no header name");
    if (!std::all_of(typed.begin(), typed.end(), IsFieldNameChar))
      throw EBadRequest(400, where + (IsFieldNameChar(typed[0]) ? " has a header name with blanks or letters outside ASCII"
                                                                : " starts with a blank; a header stays on one line"));
    if (typed.size() > MaxHeaderNameOctets) throw EBadRequest(400, where + " has a header name that is too long");
    const std::string value = Trim(line.substr(colon + 1));
    if (value.empty()) Refuse(typed, "has no value");

    const auto allowed = std::find_if(kAllowed.begin(), kAllowed.end(), [&](const TAllowed& a) { return AsciiSameText(a.Name, typed); });
    const bool x = typed.size() > 2 && AsciiSameText(typed.substr(0, 2), "X-");
    if (allowed == kAllowed.end() && !x) {
      if (std::any_of(kOwnField.begin(), kOwnField.end(), [&](std::string_view n) { return AsciiSameText(n, typed); }))
        Refuse(typed, "cannot be given among the other headers; it has a field of its own");
      Refuse(typed, std::string("cannot be set by a poster; the other headers may be ") + kAllowedList);
    }
    const std::string name(allowed != kAllowed.end() ? allowed->Name : typed);
    if (std::any_of(out.Names.begin(), out.Names.end(), [&](const std::string& n) { return AsciiSameText(n, name); }))
      Refuse(name, "is given twice");
    out.Text += Field(name, allowed != kAllowed.end() ? allowed->Kind : TValueKind::Text, value);
    out.Names.push_back(name);
  }
  return out;
}

std::vector<std::string> ParseCopyAddresses(std::string_view typed) {
  const std::string what = "The copy addresses (CC)";
  CheckHeaderText(what, typed);
  std::vector<std::string> out;
  if (Trim(typed).empty()) return out;
  while (true) {
    const auto comma = typed.find(',');
    const std::string a = Trim(typed.substr(0, comma));
    if (a.empty()) throw EBadRequest(400, what + " have an empty entry; addresses are separated by single commas");
    if (!IsBareAddress(a))
      throw EBadRequest(400, what + ": \"" + a + "\" is not an address alone such as user@example.org");
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    if (out.size() > MaxCopyAddresses)
      throw EBadRequest(400, what + ": at most " + std::to_string(MaxCopyAddresses) + " addresses can get a copy");
    if (comma == std::string_view::npos) return out;
    typed.remove_prefix(comma + 1);
  }
}
