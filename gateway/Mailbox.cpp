#include "gateway/Mailbox.h"

#include <cstring>

#include "gateway/FormData.h"
#include "gateway/HeaderText.h"
#include "support/core/MailAddress.h"
#include "support/core/StrUtils.h"

namespace {
const char* AddressHint = " (an address such as user@example.org, or Name <user@example.org>)";

// Why the text is not a mailbox; ParseMailbox names the field.
struct ENotMailbox {
  std::string Why;
};

[[noreturn]] void Refuse(std::string why) { throw ENotMailbox{std::move(why)}; }

void CheckAddress(const std::string& a) {
  if (a.empty()) Refuse("has no address");
  if (!IsAscii(a)) Refuse("has letters outside ASCII in its address \"" + a + "\"; only the name may have them");
  switch (MailAddressFault(a)) {
    case TAddressFault::NoAt: Refuse("\"" + a + "\" has no address with an @");
    case TAddressFault::LocalPart: Refuse("has an address whose part before the @ is not valid: \"" + a + "\"");
    case TAddressFault::Domain: Refuse("has an address whose domain is not valid: \"" + a + "\"");
    case TAddressFault::None: break;
  }
}

// The end of the comment or quoted string opening at s[pos], just past its
// closing character; npos when it does not close.
std::size_t SkipDelimited(std::string_view s, std::size_t pos) {
  const char open = s[pos], close = open == '(' ? ')' : '"';
  int depth = 0;
  for (std::size_t i = pos; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == close && (open != '(' || depth == 1)) {
      if (i != pos) return i + 1;
    } else if (open == '(' && s[i] == '(') {
      ++depth;
    } else if (open == '(' && s[i] == ')') {
      --depth;
    }
  }
  return std::string_view::npos;
}

// Position of the first c outside quoted strings and comments; npos when none.
std::size_t FindOutside(std::string_view s, char c) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c) return i;
    if (s[i] == '"' || s[i] == '(') {
      const auto end = SkipDelimited(s, i);
      if (end == std::string_view::npos) return std::string_view::npos;
      i = end - 1;
    }
  }
  return std::string_view::npos;
}

// The text of a whole "( ... )", unescaped.
std::string CommentText(std::string_view s) {
  if (s.empty() || s.front() != '(' || SkipDelimited(s, 0) != s.size())
    Refuse("has text after the address that is not a comment in parentheses");
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    out += s[i];
  }
  return out;
}

// A display name with its quoted parts unquoted.
std::string NameText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') {
      const auto end = SkipDelimited(s, i);
      if (end == std::string_view::npos) Refuse("has a quote that does not close");
      for (std::size_t j = i + 1; j + 1 < end; ++j) {
        if (s[j] == '\\') ++j;
        out += s[j];
      }
      i = end - 1;
    } else {
      out += s[i];
    }
  }
  return Trim(out);
}

bool IsAtom(std::string_view word) {
  for (const char c : word)
    if (!IsAtext(c)) return false;
  return true;
}
bool NeedsEncodingInPhrase(std::string_view word) { return NeedsEncodingInText(word) || !IsAtom(word); }

std::string Escaped(std::string_view text, const char* special) {
  std::string out;
  for (const char c : text) {
    if (std::strchr(special, c)) out += '\\';
    out += c;
  }
  return out;
}

TMailbox ReadMailbox(std::string_view typed) {
  const std::string s = Trim(typed);
  TMailbox box;
  std::string rest;
  if (const auto lt = FindOutside(s, '<'); lt != std::string_view::npos) {
    const auto gt = s.find('>', lt);
    if (gt == std::string::npos) Refuse("has a \"<\" without its \">\"");
    box.Name = NameText(std::string_view(s).substr(0, lt));
    box.QuotedName = s.find('"') < lt;
    box.Address = s.substr(lt + 1, gt - lt - 1);
    rest = Trim(std::string_view(s).substr(gt + 1));
  } else {
    const auto paren = FindOutside(s, '(');
    box.Address = Trim(std::string_view(s).substr(0, paren));
    if (paren != std::string_view::npos) rest = s.substr(paren);
    if (box.Address.find_first_of(" \t") != std::string::npos && box.Address.find('@') == std::string::npos)
      Refuse("\"" + box.Address + "\" is a name without an address");
  }
  CheckAddress(box.Address);
  if (!rest.empty()) {
    box.Comment = CommentText(rest);
    box.HasComment = true;
  }
  return box;
}
}  // namespace

TMailbox ParseMailbox(std::string_view what, std::string_view typed) {
  try {
    return ReadMailbox(typed);
  } catch (const ENotMailbox& e) {
    throw EBadRequest(400, std::string(what) + " " + e.Why + AddressHint);
  }
}

std::vector<TMailbox> ParseMailboxList(std::string_view what, std::string_view typed) {
  std::vector<TMailbox> boxes;
  std::size_t start = 0, from = 0;
  while (true) {
    const auto comma = FindOutside(typed.substr(from), ',');
    const std::size_t end = comma == std::string_view::npos ? typed.size() : from + comma;
    const std::string_view one = typed.substr(start, end - start);
    if (Trim(one).empty())
      throw EBadRequest(400, std::string(what) + " has an empty entry; addresses are separated by single commas");
    // Text without an @ is no mailbox, so its comma is a name's, as in "Smith, John <js@example.org>".
    if (end < typed.size() && FindOutside(one, '@') == std::string_view::npos) {
      from = end + 1;
      continue;
    }
    boxes.push_back(ParseMailbox(what, one));
    if (end == typed.size()) return boxes;
    start = from = end + 1;
  }
}

bool IsBareAddress(std::string_view text) {
  try {
    const TMailbox box = ReadMailbox(text);
    return box.Name.empty() && !box.HasComment && box.Address == text;
  } catch (const ENotMailbox&) {
    return false;
  }
}

std::string MailboxListField(std::string_view name, const std::vector<TMailbox>& boxes) {
  THeaderField f(name);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TMailbox& box = boxes[i];
    // The comma is glued to the mailbox's last word, so a fold comes after it.
    const std::string_view comma = i + 1 < boxes.size() ? "," : "";
    if (!box.Name.empty()) {
      if (IsAscii(box.Name) && !NeedsEncodingInText(box.Name)) {
        const auto words = HeaderPieces(box.Name, NeedsEncodingInPhrase);
        bool atoms = true;
        for (const auto& w : words) atoms = atoms && !w.Encode;
        // Specials such as "," or "." make it a quoted string; its blanks still fold.
        if (atoms && !box.QuotedName) f.Put(words);
        else f.Put(HeaderPieces(Escaped(box.Name, "\"\\"), nullptr), "\"", "\"");
      } else {
        f.Put(HeaderPieces(box.Name, NeedsEncodingInPhrase));
      }
      f.Put({{" ", "<" + box.Address + ">", false}}, {}, box.HasComment ? "" : comma);
    } else {
      f.Put({{" ", box.Address, false}}, {}, box.HasComment ? "" : comma);
    }
    if (box.HasComment) {
      auto pieces = HeaderPieces(box.Comment, NeedsEncodingInText);
      for (auto& p : pieces)
        if (!p.Encode) p.Text = Escaped(p.Text, "()\\");
      if (pieces.empty()) pieces.push_back({" ", "", false});
      f.Put(pieces, "(", ")" + std::string(comma));
    }
  }
  return f.Finish();
}
