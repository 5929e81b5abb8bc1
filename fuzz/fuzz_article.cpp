// The gateway's article builder. Every article it builds keeps the header
// rules: CR LF line ends only, lines within 998 octets, no continuation line
// of blanks only, a blank line after the headers, and a body whose
// dot-stuffing reverses to the article.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "gateway/Article.h"
#include "gateway/FormData.h"
#include "gateway/Nntp.h"

namespace {
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find("\r\n", pos);
    FUZZ_CHECK(end != std::string::npos);  // the text ends with CR LF
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// What a news server takes from the dot-stuffed text (RFC 3977 3.1.1).
std::string Unstuff(const std::string& wire) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto end = wire.find("\r\n", pos);
    FUZZ_CHECK(end != std::string::npos);
    std::string line = wire.substr(pos, end - pos);
    pos = end + 2;
    if (line == ".") break;
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    out += line + "\r\n";
  }
  FUZZ_CHECK(pos == wire.size());
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(data, size);
  TArticleFields f;
  f.From = in.Next();
  f.Newsgroups = in.Next();
  f.Subject = in.Next();
  f.Organization = in.Next();
  f.UserAgent = in.Next();
  f.Body = in.Next();
  TArticle a;
  try {
    a = BuildArticle(f, 1700000000, "<20231114221320.0123456789ab@fuzz.example>");
  } catch (const EBadRequest& e) {
    FUZZ_CHECK(e.Status() >= 400 && e.Status() < 500);
    return 0;
  }
  const std::string& t = a.Text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r') FUZZ_CHECK(i + 1 < t.size() && t[i + 1] == '\n');
    if (t[i] == '\n') FUZZ_CHECK(i > 0 && t[i - 1] == '\r');
    FUZZ_CHECK(t[i] != '\0');
  }
  const auto lines = Lines(t);
  bool inHead = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    FUZZ_CHECK(l.size() <= MaxLineOctets);
    if (!inHead) continue;
    if (l.empty()) {
      inHead = false;
      continue;
    }
    if (l[0] == ' ' || l[0] == '\t') {
      FUZZ_CHECK(i > 0);
      FUZZ_CHECK(l.find_first_not_of(" \t") != std::string::npos);
    } else {
      const auto colon = l.find(':');
      FUZZ_CHECK(colon != std::string::npos && colon > 0);
      for (std::size_t k = 0; k < colon; ++k) FUZZ_CHECK(l[k] > 0x20 && l[k] < 0x7F);
    }
  }
  FUZZ_CHECK(!inHead);
  FUZZ_CHECK(!a.Groups.empty() && a.Groups.size() <= MaxGroupsPerPost);
  FUZZ_CHECK(Unstuff(DotStuff(t)) == t);
  return 0;
}
