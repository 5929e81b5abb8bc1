/*
 * Inspects a message's texts before they go out and turns whatever looks wrong into translated
 * sentences; nothing is changed or blocked here. PostFindings hands one vector to the group checks
 * and then the body checks, adding its own sender, subject and placeholder findings, so the order
 * of the calls is the order the user reads. PostCheckQuestion folds that vector into the text of a
 * single question.
 */
#include "composer/PostChecks.h"

#include <algorithm>
#include <cstring>

#include "composer/PostRequest.h"
#include "support/QtString.h"
#include "support/core/ListUtils.h"
#include "support/core/MailAddress.h"
#include "support/core/MiscUtils.h"
#include "support/core/StringList.h"
#include "support/core/StrUtils.h"
#include "support/core/Texts.h"

namespace {

constexpr std::string_view kSignatureDelimiter = "-- ";

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters, not bytes, of a UTF-8 line.
std::size_t CharCount(std::string_view line) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9 of one
  // accented letter count as one character.
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The lines after a signature's delimiter, trailing blank lines not counted.
std::size_t SignatureLineCount(const std::vector<std::string_view>& lines, std::size_t first) {
  // first must not exceed lines.size(), or the unsigned subtraction below would wrap; CheckBody
  // passes 0 or 1, and only for a list that is not empty.
  std::size_t last = lines.size();
  while (last > first && !IsNonBlank(lines[last - 1])) --last;
  return last - first;
}

void CheckGroups(const std::string& field, std::vector<std::string>& out) {
  TGroupList groups;
  std::vector<std::string> invalid, upper, twice;
  for (const std::string& name : ParseCommaList(field)) {
    // An empty name fails the send itself, with its own message.
    if (name.empty()) continue;
    // Add refuses a name already present in any case. The loop looks up the spelling kept from the
    // first mention: "comp.misc, Comp.Misc" is reported, an exact repeat is dropped without a
    // finding.
    if (!groups.Add(name)) {
      for (int i = 0; i < groups.Count(); ++i)
        if (AnsiSameText(groups.At(i), name) && groups.At(i) != name)
          out.push_back(FormatText(TrText("PostChecks", "\"%1\" is given twice, also as \"%2\"."), {groups.At(i), name}));
      continue;
    }
    if (!IsValidNewsgroupName(name))
      invalid.push_back(name);
    else if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      upper.push_back(name);
  }
  // Reported after the loop, so findings are grouped by kind: duplicates, invalid names, then
  // upper-case ones. A name that is both invalid and upper-case is listed as invalid only.
  for (const std::string& name : invalid)
    out.push_back(FormatText(TrText("PostChecks", "\"%1\" is not a valid newsgroup name (letters, digits, \"+\", \"-\" "
                                                  "and \"_\", parts joined by dots)."),
                             {name}));
  for (const std::string& name : upper)
    out.push_back(FormatText(
        TrText("PostChecks", "\"%1\" has upper-case letters; newsgroup names are written in lower case."), {name}));
  if (groups.Count() > kMaxGroupsPerArticle) {
    // Division rounded up: 5 groups give (5 - 1) / 4 + 1 = 2 articles, 8 also give 2, and 9 give
    // 3.
    const int articles = (groups.Count() - 1) / kMaxGroupsPerArticle + 1;
    out.insert(out.begin(), FormatText(TrText("PostChecks", "This message will be posted as %1 separate articles "
                                                            "(multi-posting)."),
                                       {std::to_string(articles)}));
  }
}

void CheckBody(const TPostCheckInput& in, std::vector<std::string>& out) {
  std::size_t longLines = 0, firstLong = 0, number = 0, quoted = 0, fresh = 0;
  bool inSignature = false;
  std::vector<std::string_view> lines;
  ForEachLine(in.Body, [&](std::string_view line) {
    ++number;
    // The increment sits behind the length test, so only long lines raise the counter, and the
    // first of them sets firstLong. A line of 79 characters passes, one of 80 counts.
    if (CharCount(line) > kMaxLineLength && longLines++ == 0) firstLong = number;
    if (line == kSignatureDelimiter) {
      inSignature = true;
      // Each delimiter starts the collection over, so the text from the last one on is kept, with
      // the delimiter itself as element 0.
      lines.clear();
    }
    if (inSignature) {
      lines.push_back(line);
    } else if (!line.empty() && line.front() == '>') {
      ++quoted;
    } else if (IsNonBlank(line)) {
      ++fresh;
    }
  });
  if (longLines == 1)
    out.push_back(FormatText(TrText("PostChecks", "1 line of the body is longer than 79 characters (line %1)."),
                             {std::to_string(firstLong)}));
  else if (longLines > 1)
    out.push_back(FormatText(
        TrText("PostChecks", "%1 lines of the body are longer than 79 characters (the first is line %2)."),
        {std::to_string(longLines), std::to_string(firstLong)}));

  // The signature sent is the field's; without one, what follows the body's own delimiter.
  std::vector<std::string_view> sig;
  if (IsNonBlank(in.Signature)) ForEachLine(in.Signature, [&](std::string_view line) { sig.push_back(line); });
  else sig = lines;
  // A signature taken from the body begins with the delimiter by construction, so the two
  // delimiter findings can only concern the Signature field.
  if (!sig.empty()) {
    std::size_t first = 1;
    if (sig.front() == "--") {
      out.push_back(TrText("PostChecks", "The signature's first line is \"--\" without the space: the delimiter "
                                         "line is \"-- \", two dashes and a space."));
    } else if (sig.front() != kSignatureDelimiter) {
      out.push_back(TrText("PostChecks", "The signature does not begin with the delimiter line \"-- \" (two dashes "
                                         "and a space); add it as the signature's first line."));
      first = 0;
    }
    // The delimiter, or a "--" in its place, is left out of the count: delimiter plus four lines
    // gives 4 and passes, five lines without a delimiter give 5 and are reported.
    const std::size_t n = SignatureLineCount(sig, first);
    if (n > kMaxSignatureLines)
      out.push_back(FormatText(TrText("PostChecks", "The signature has %1 lines; four at most are customary."),
                               {std::to_string(n)}));
  }

  if (quoted > fresh)
    out.push_back(FormatText(TrText("PostChecks", "More lines are quoted than new (%1 quoted, %2 new)."),
                             {std::to_string(quoted), std::to_string(fresh)}));
}

}  // namespace

bool IsValidNewsgroupName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.') {
      // name[i + 1] exists because a name ending in a dot was turned away above.
      if (name[i + 1] == '.') return false;
    } else if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

std::string FromAddress(std::string_view from) {
  const std::string text = Trim(from);
  const std::size_t open = text.rfind('<');
  if (open != std::string::npos) {
    const std::size_t close = text.find('>', open);
    // Without a closing bracket the address is empty, which PostFindings then reports as invalid.
    return close == std::string::npos ? std::string() : Trim(std::string_view(text).substr(open + 1, close - open - 1));
  }
  // "address (Name)": the comment starts at the first parenthesis outside quotes.
  bool quoted = false;
  // A backslash inside quotes skips the next character, so an escaped quote does not end the
  // quoted part and a parenthesis after it is not taken for the comment.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    else if (text[i] == '\\' && quoted) ++i;
    else if (text[i] == '(' && !quoted) return Trim(std::string_view(text).substr(0, i));
  }
  return text;
}

std::vector<std::string> PostFindings(const TPostCheckInput& in) {
  std::vector<std::string> out;
  CheckGroups(in.Groups, out);
  if (!IsValidMailAddress(FromAddress(in.From))) out.push_back(TrText("PostChecks", "The From field holds no valid e-mail address."));
  CheckBody(in, out);
  if (in.Subject == in.SubjectPlaceholder) out.push_back(TrText("PostChecks", "The subject is still the placeholder text."));
  if (in.Body == in.BodyPlaceholder) out.push_back(TrText("PostChecks", "The body is still the placeholder text."));
  else if (!IsNonBlank(in.Body)) out.push_back(TrText("PostChecks", "The body is empty."));
  if (!in.SubjectMisspellings.empty()) {
    std::string words;
    for (const std::string& w : in.SubjectMisspellings) words += (words.empty() ? "" : ", ") + w;
    out.push_back(FormatText(in.SubjectMisspellings.size() == 1
                                 ? TrText("PostChecks", "The subject has a spelling mistake: %1.")
                                 : TrText("PostChecks", "The subject has spelling mistakes: %1."),
                             {words}));
  }
  return out;
}

std::string PostCheckQuestion(const std::vector<std::string>& findings) {
  if (findings.empty()) return std::string();
  std::string q = TrText("PostChecks", "Before this message goes out:") + "\r";
  // The heading's own "\r" and the one before the first finding together leave a blank line above
  // the list.
  for (const std::string& f : findings) q += "\r- " + f;
  q += "\r\r" + TrText("PostChecks", "Send anyway?");
  return q;
}
