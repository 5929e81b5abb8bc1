#include "PostRequest.h"

#include <cstring>

#include "StrUtils.h"
#include "StringList.h"

namespace {

struct TEncodeTables {
  std::array<std::string, 256> Text;
  std::array<unsigned char, 256> Len{};
  std::array<char[4], 256> Raw{};
  TEncodeTables() {
    static const char kHex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
      char* r = Raw[static_cast<std::size_t>(b)];
      if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
        r[0] = static_cast<char>(b);
        Len[static_cast<std::size_t>(b)] = 1;
      } else if (b == ' ') {
        r[0] = '+';
        Len[static_cast<std::size_t>(b)] = 1;
      } else {
        r[0] = '%';
        r[1] = kHex[b >> 4];
        r[2] = kHex[b & 15];
        Len[static_cast<std::size_t>(b)] = 3;
      }
      Text[static_cast<std::size_t>(b)].assign(r, Len[static_cast<std::size_t>(b)]);
    }
  }
};

// Built before the entry runs, kept until the program ends.
const TEncodeTables gTables;

}  // namespace

const std::array<std::string, 256>& FormEncodeTable() { return gTables.Text; }

std::string FormEncode(std::string_view text) {
  std::string out;
  // One allocation: no entry is longer than three characters.
  out.resize(text.size() * 3);
  char* p = out.data();
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    std::memcpy(p, gTables.Raw[b], 4 - 1);
    p += gTables.Len[b];
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

std::size_t FormEncodedLength(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += gTables.Len[static_cast<unsigned char>(c)];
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
  while (!s.empty()) {
    const auto comma = s.find(',');
    std::string piece = comma == std::string::npos ? s : s.substr(0, comma);
    s = comma == std::string::npos ? std::string() : s.substr(comma + 1);
    const std::string name = Trim(piece);
    if (name.empty()) {
      FNames.clear();
      throw Exception("Group name should not be empty!");
    }
    Add(name);
    s = Trim(s);
  }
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

std::string MakePostRequest(const TPostFields& fields, std::string_view newsgroups, bool preview) {
  const std::string message = FormEncode(MessageText(fields.Body, fields.Signature));
  if (message.size() > kMaxMessageSize) throw Exception("Message body is too big");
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
  return r;
}
