// The message text as format=flowed lines, against what RFC 3676 asks of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/FlowedText.h"
#include "gateway/FormData.h"

namespace {
using TLines = std::vector<std::string>;

// Feeds typed message lines to FlowedLines and checks what comes back. Short lines are compared
// with exact tables, long ones are checked by undoing the breaks and comparing the joined text
// with the typed one, and the length limit is tested from both sides, with EBadRequest expected
// beyond it. Words supplies the long input; its words are numbered so that a lost, doubled or
// swapped piece shows in the comparison.
std::string Words(int count, const char* word = "paragraph") {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? " " : "") + std::string(word) + std::to_string(i);
  return s;
}

TEST(FlowedText, ShortLinesAreStuffedTrimmedAndQuotedAsRfc3676Says) {
  const struct {
    const char* what;
    TLines typed, sent;
  } cases[] = {
      {"plain", {"Hello", "", "world"}, {"Hello", "", "world"}},
      {"trailing blanks would read as soft breaks", {"Hello   ", "  "}, {"Hello", ""}},
      {"signature separator", {"text", "-- ", "Ann"}, {"text", "-- ", "Ann"}},
      {"space, From and > get a space", {" indented", "From here on", "Fromage"}, {"  indented", " From here on", "Fromage"}},
      {"quote marks get one space", {">quoted", "> quoted", ">> deeper", ">", "> "}, {"> quoted", "> quoted", ">> deeper", ">", ">"}},
      {"a quoted line's own blank stays", {">  two blanks"}, {">  two blanks"}},
      {"separated quote marks are text", {"> > old"}, {"> > old"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FlowedLines(c.typed), c.sent) << c.what;
}

// Every line within 78 octets, every broken one ending in its space, and the
// pieces joined (marks and stuffing taken off) give the typed text back.
TEST(FlowedText, LongLinesBreakAfterSpacesAndJoinBackAtTheirDepth) {
  const struct {
    const char* what;
    std::string typed, marks;
  } cases[] = {
      {"paragraph", Words(60), ""},
      {"quoted", "> " + Words(40), ">"},
      {"deeper", ">>> " + Words(40), ">>>"},
      {"unicode words", Words(30, "Grüße"), ""},
      {"double blanks", "one  two  " + Words(30), ""},
      {"long word first", std::string(100, 'x') + " " + Words(20), ""},
      {"From after a break", std::string(70, 'a') + " From " + Words(12), ""},
  };
  for (const auto& c : cases) {
    const TLines sent = FlowedLines({c.typed});
    ASSERT_GT(sent.size(), 1u) << c.what;
    std::string joined;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const std::string& l = sent[i];
      // A word of 100 letters has no space to break at, so the line that starts with it may pass
      // the limit.
      if (l.rfind(std::string(100, 'x'), 0) != 0) {
        EXPECT_LE(l.size(), kFlowedLineOctets) << c.what << ": " << l;
      }
      // A trailing space means "continued on the next line", so each line but the last must have
      // one and the last must not.
      EXPECT_EQ(l.back() == ' ', i + 1 < sent.size()) << c.what << ": " << l;
      ASSERT_EQ(l.substr(0, c.marks.size()), c.marks) << c.what;
      std::string text = l.substr(c.marks.size());
      EXPECT_NE(text[0], '>') << c.what;
      // Takes the stuffing off again. With marks there is always one space to drop: ">>>
      // paragraph0 " leaves " paragraph0 " after the marks and "paragraph0 " here. Without marks
      // only a line that begins with a space was stuffed.
      if (!c.marks.empty() || text[0] == ' ') {
        ASSERT_EQ(text[0], ' ') << c.what << ": " << l;
        text.erase(0, 1);
      }
      EXPECT_NE(text.rfind("From ", 0), 0u) << c.what << ": unstuffed " << l;
      joined += text;
    }
    // The typed text without its marks and the one blank after them, since the loop dropped both
    // from each sent line.
    const std::string typedText = c.marks.empty() ? c.typed : c.typed.substr(c.marks.size() + 1);
    EXPECT_EQ(joined, typedText) << c.what;
  }
}

TEST(FlowedText, OnlyALineWithNoSpaceWithin998OctetsIsRefused) {
  EXPECT_EQ(FlowedLines({std::string(998, 'y')}), TLines{std::string(998, 'y')});
  EXPECT_GT(FlowedLines({Words(200)}).size(), 20u);  // 2000 octets with spaces: fine
  // The second case has spaces, but the 999 letters between them still cannot be broken.
  for (const std::string& bad : {std::string(999, 'x'), "ok " + std::string(999, 'x') + " ok"}) {
    try {
      FlowedLines({"fine", bad});
      ADD_FAILURE() << "taken: " << bad.size();
    } catch (const EBadRequest& e) {
      EXPECT_EQ(e.Status(), 400);
      EXPECT_EQ(e.Message(), "A line of the message text is longer than 998 octets");
    }
  }
}
}  // namespace
