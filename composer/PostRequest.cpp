#include "composer/PostRequest.h"

#include <QChar>
#include <QString>

#include <bit>
#include <cstdint>
#include <cstring>

#include "support/core/MiscUtils.h"
#include "support/QtString.h"
#include "support/core/StrUtils.h"
#include "support/core/StringList.h"
#include "support/core/Texts.h"

namespace {

// Each entry packed into one 32-bit word: up to three output characters in
// memory order, then the entry's length, so a byte costs one lookup and one store.
struct TEncodeTables {
  std::array<std::string, 256> Text;
  std::array<std::uint32_t, 256> Packed{};

  TEncodeTables() {
    for (int b = 0; b < 256; ++b) {
      const auto i = static_cast<std::size_t>(b);
      const char byte = static_cast<char>(b);
      Text[i] = PercentEncoded(std::string_view(&byte, 1), &IsAsciiLetter, true);
      char r[4] = {};
      Text[i].copy(r, 3);
      r[3] = static_cast<char>(Text[i].size());
      std::memcpy(&Packed[i], r, 4);
    }
  }
};

// Built before the entry runs, kept until the program ends.
const TEncodeTables gTables;

inline std::size_t EntryLength(std::uint32_t entry) {
  if constexpr (std::endian::native == std::endian::little) return entry >> 24;
  else return entry & 0xFF;
}

}  // namespace

const std::array<std::string, 256>& FormEncodeTable() { return gTables.Text; }

std::string FormEncode(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  // One allocation: no entry is longer than three characters.
  out.resize(text.size() * 3);
  char* p = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t last = text.size() - 1;
  // A whole word is stored per byte and the next entry overwrites its spare
  // bytes. The last byte stores only its own characters, so no store runs
  // past three bytes per input byte.
  for (std::size_t i = 0; i < last; ++i) {
    const std::uint32_t e = gTables.Packed[in[i]];
    std::memcpy(p, &e, 4);
    p += EntryLength(e);
  }
  const std::uint32_t e = gTables.Packed[in[last]];
  std::memcpy(p, &e, EntryLength(e));
  p += EntryLength(e);
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

std::size_t FormEncodedLength(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += EntryLength(gTables.Packed[static_cast<unsigned char>(c)]);
  return n;
}

bool TGroupList::Add(const std::string& name) {
  // Binary search for the sorted place; an equal name (ignoring case) is a duplicate.
  std::size_t lo = 0, hi = FNames.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int c = AnsiCompareText(FNames[mid], name);
    if (c == 0) return false;
    if (c < 0) lo = mid + 1; else hi = mid;
  }
  FNames.insert(FNames.begin() + static_cast<std::ptrdiff_t>(lo), name);
  return true;
}

void TGroupList::Fill(std::string_view groupsField) {
  FNames.clear();
  std::string s = Trim(groupsField);
  std::string piece;
  while (!s.empty()) {
    SplitAtChar(s, ',', piece);
    const std::string name = Trim(piece);
    if (name.empty()) {
      // Left empty, so the next use parses the field again and fails again.
      FNames.clear();
      throw Exception(TrText("PostRequest", "Group name should not be empty!"));
    }
    Add(name);
    s = Trim(s);
  }
}

void TGroupList::FillIfEmpty() {
  if (FNames.empty() && FGroupsField) Fill(FGroupsField());
}

int TGroupList::GroupCount() {
  FillIfEmpty();
  return Count();
}

std::string TGroupList::GroupAt(int index) {
  FillIfEmpty();
  return At(index);
}

std::string MessageText(std::string_view body, std::string_view signature) {
  std::string text;
  text.reserve(body.size() + signature.size() + 1);
  for (const auto* part : {&body, &signature}) {
    for (const auto& line : SplitLines(*part)) {
      text += line;
      text += '\n';
    }
  }
  if (!text.empty()) text.pop_back();
  return text;
}

namespace {

// RFC 5322 field-name characters: printable ASCII but the colon.
bool IsFieldNameChar(unsigned char c) { return c >= 33 && c <= 126 && c != ':'; }

// What may stand in a one-line header value: printable characters and tabs.
bool IsValueChar(unsigned char c) { return c == '\t' || (c >= 32 && c != 127); }

[[noreturn]] void BadHeaderLine(std::size_t number, const std::string& line, const char* why) {
  throw Exception(FormatText(TrText("PostRequest", "Other headers, line %1 (\"%2\"): %3"),
                             {std::to_string(number), line, TrText("PostRequest", why)}));
}

}  // namespace

std::vector<std::string> OtherHeaderLines(std::string_view text) {
  std::vector<std::string> out;
  const TStrings lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) BadHeaderLine(i + 1, line, TEXT_NOOP("PostRequest", "not in the form \"Name: value\""));
    if (colon == 0) BadHeaderLine(i + 1, line, TEXT_NOOP("PostRequest", "the header has no name"));
    for (std::size_t k = 0; k < colon; ++k)
      if (!IsFieldNameChar(static_cast<unsigned char>(line[k])))
        BadHeaderLine(i + 1, line, k == 0 && (line[0] == ' ' || line[0] == '\t')
                                       ? TEXT_NOOP("PostRequest", "a header must stay on one line")
                                       : TEXT_NOOP("PostRequest", "the header name may hold only letters, digits and punctuation"));
    const std::string value = Trim(std::string_view(line).substr(colon + 1));
    if (value.empty()) BadHeaderLine(i + 1, line, TEXT_NOOP("PostRequest", "the header has no value"));
    for (const char c : value)
      if (!IsValueChar(static_cast<unsigned char>(c))) BadHeaderLine(i + 1, line, TEXT_NOOP("PostRequest", "the value holds a control character"));
    out.push_back(line.substr(0, colon) + ": " + value);
  }
  return out;
}

std::string BodyTooBigText() { return TrText("PostRequest", "Message body is too big"); }

std::string MakePostRequest(const TPostFields& fields, std::string_view newsgroups, bool preview) {
  const std::string message = FormEncode(MessageText(fields.Body, fields.Signature));
  if (message.size() > kMaxMessageSize) throw Exception(BodyTooBigText());
  const std::vector<std::string> headers = OtherHeaderLines(fields.OtherHeaders);
  std::string r;
  r.reserve(message.size() + 256);
  r += "FR=";
  r += FormEncode(fields.From);
  r += "&NG=";
  r += FormEncode(newsgroups);
  r += "&SUB=";
  r += FormEncode(fields.Subject);
  r += "&ORG=";
  r += FormEncode(fields.Organization);
  r += "&type=power";
  r += "&BD=";
  r += message;
  r += preview ? "&DOPREV=Preview" : "&DOSEND=Send";
  r += "&SP=n";
  r += "&SCC=n";
  // Only what is there, so a message without them gives the nine fields alone.
  const auto addIfAny = [&r](const char* name, const std::string& text) {
    if (text.empty()) return;
    r += name;
    r += FormEncode(text);
  };
  addIfAny("&RT=", Trim(fields.ReplyTo));
  addIfAny("&CC=", Trim(fields.CC));
  std::string lines;
  for (const auto& h : headers) (lines.empty() ? lines : lines += '\n') += h;
  addIfAny("&HD=", lines);
  return r;
}

std::string MakePreviewRequest(TGroupList& groupList, const TPostFields& fields) {
  if (groupList.GroupCount() == 0) return std::string();
  return MakePostRequest(fields, groupList.GroupAt(0), true);
}

std::size_t FormEncodedLength(const QString& text) {
#if defined(Q_OS_UNIX)
  // Here the local 8-bit encoding is UTF-8.
  const auto& table = FormEncodeTable();
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* end = p + text.size();
  std::size_t n = 0;
  for (; p < end; ++p) {
    const char16_t c = *p;
    if (c < 0x80) n += c == u'\n' ? 6 : table[c].size();  // LF stands for CR LF
    else if (c < 0x800) n += 6;
    else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) n += 6;
    else if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
      n += 12;
      ++p;
    } else {
      n += 9;  // a lone surrogate goes out as U+FFFD, three bytes too
    }
  }
  return n;
#else
  QString plain = text;
  plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
  return FormEncodedLength(ToCrLf(plain));
#endif
}
