#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/core/ListUtils.h"
#include "support/core/MailAddress.h"
#include "support/core/MiscUtils.h"
#include "support/RecentList.h"
#include "support/core/TextEncoding.h"
#include "support/core/Texts.h"
#include "support/core/TypeUtils.h"

namespace {
// A type of 40 elements "e0" to "e39", more than a set value can hold.
TSetTypeInfo WideType() {
  TSetTypeInfo type;
  for (int i = 0; i < 40; ++i) {
    std::string name = "e";
    name += std::to_string(i);
    type.push_back(name);
  }
  return type;
}
}  // namespace

TEST(MiscUtils, SplitAtChar) {
  struct Case {
    std::string text;
    char separator;
    std::string head, rest;
  } cases[] = {
      {"a,b,c", ',', "a", "b,c"},
      {"abc", ',', "abc", ""},
      {",x", ',', "", "x"},
      {"x,", ',', "x", ""},
      {"", ',', "", ""},
      {"/post.xp?a=1?b", '?', "/post.xp", "a=1?b"},
      {" a , b", ',', " a ", " b"},  // nothing trimmed
      {"A,a", 'a', "A,", ""},        // case-sensitive
      {std::string("x\0y", 3), '\0', "x", "y"},
  };
  for (const auto& c : cases) {
    std::string text = c.text, head = "stale";
    SplitAtChar(text, c.separator, head);
    EXPECT_EQ(head, c.head) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }

  // Taking items one by one until the text is empty.
  std::string text = "a,,b", item;
  TStrings items;
  while (!text.empty()) {
    SplitAtChar(text, ',', item);
    items.push_back(item);
  }
  EXPECT_EQ(items, (TStrings{"a", "", "b"}));
}

TEST(MiscUtils, IsNonBlank) {
  struct Case {
    std::string text;
    bool nonBlank;
  } cases[] = {
      {"", false},          {"   ", false}, {"\r\n", false},   {std::string("\0\t\x1f ", 4), false},
      {" x ", true},        {"!", true},    {"\x7f", true},    {"\xe9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNonBlank(c.text), c.nonBlank) << c.text;
}

TEST(TypeUtils, SetToNames) {
  struct Case {
    std::uint32_t value;
    TStrings names;
  } cases[] = {
      {0, {}},
      {1, {"fsBold"}},
      {0b1010, {"fsItalic", "fsStrikeOut"}},
      {0b1111, {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}},
      {0xFFFFFFF0u, {}},  // bits past the last element name nothing
  };
  for (const auto& c : cases) {
    TStrings list{"stale"};
    SetToNames(c.value, FontStyleTypeInfo(), list);
    EXPECT_EQ(list, c.names) << c.value;
  }

  // All 32 bits of a type with 32 or more elements.
  const TSetTypeInfo wide = WideType();
  TStrings list;
  SetToNames(0x80000001u, wide, list);
  EXPECT_EQ(list, (TStrings{"e0", "e31"}));
}

TEST(TypeUtils, NamesToSet) {
  struct Case {
    TStrings names;
    std::uint32_t value;
  } cases[] = {
      {{}, 0},
      {{"FSBOLD"}, 1},
      {{"fsunderline", "fsBold"}, 0b0101},
      {{"fsItalic", "FSITALIC"}, 0b0010},
      {{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, 0b1111},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesToSet(c.names, FontStyleTypeInfo()), c.value);

  const TStrings bad[] = {{"fsBold "}, {""}, {"fsBold", "fsBlink"}, {"fsBol"}, {"fsBoldx"}};
  for (const auto& names : bad) {
    try {
      NamesToSet(names, FontStyleTypeInfo());
      ADD_FAILURE() << "accepted " << names.back();
    } catch (const ETypeUtilsError& e) {
      EXPECT_EQ(e.Message(), "Invalid set item specified");
    }
  }

  // Ordinals past 31 are known names but set no bit.
  const TSetTypeInfo wide = WideType();
  EXPECT_EQ(NamesToSet({"e31", "E35", "e0"}, wide), 0x80000001u);
}

TEST(ListUtils, ParseAndJoin) {
  struct Case {
    std::string text;
    TStrings items;
  } cases[] = {
      {" a , b ,, d ", {"a", "b", "", "d"}},
      {"a,", {"a"}},
      {"   ", {}},
      {"", {}},
      {",a", {"", "a"}},
      {"a,\t,", {"a", ""}},
      {"fsBold,fsItalic", {"fsBold", "fsItalic"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCommaList(c.text), c.items) << c.text;

  struct Join {
    TStrings items;
    std::string text;
  } joins[] = {{{}, ""}, {{"a"}, "a"}, {{"fsBold", "fsItalic"}, "fsBold,fsItalic"}, {{"", "x", ""}, ",x,"}};
  for (const auto& j : joins) {
    std::string text = "stale";
    JoinCommaList(j.items, text);
    EXPECT_EQ(text, j.text);
  }
}

TEST(ListUtils, FontStyleTextRoundTrip) {
  for (std::uint32_t style = 0; style < 16; ++style) {
    TStrings names;
    SetToNames(style, FontStyleTypeInfo(), names);
    std::string text;
    JoinCommaList(names, text);
    EXPECT_EQ(NamesToSet(ParseCommaList(text), FontStyleTypeInfo()), style) << text;
  }
}

// A translation may reorder the markers; an argument is never read as a marker.
TEST(Texts, FormatTextReplacesEachMarkerOnce) {
  struct Case {
    const char* pattern;
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {"Cannot open file %1", {"/tmp/a"}, "Cannot open file /tmp/a"},
      {"%2 before %1", {"one", "two"}, "two before one"},
      {"%1 and %1", {"x"}, "x and x"},
      {"%1", {"100%2 %1"}, "100%2 %1"},
      {"left %3 alone, 50% and %", {"a"}, "left %3 alone, 50% and %"},
      {"no markers", {}, "no markers"},
  };
  for (const Case& c : cases) {
    std::string out;
    switch (c.args.size()) {
      case 0: out = FormatText(c.pattern, {}); break;
      case 1: out = FormatText(c.pattern, {c.args[0]}); break;
      default: out = FormatText(c.pattern, {c.args[0], c.args[1]}); break;
    }
    EXPECT_EQ(out, c.out) << c.pattern;
  }
}

TEST(Texts, WithoutALookupTheSourceTextStands) {
  EXPECT_EQ(TrText("PostChecks", "The body is empty."), "The body is empty.");
}

TEST(RecentList, InsertRecent) {
  const TStrings full{"a", "b", "c", "d", "e", "f", "g", "h"};
  struct Case {
    const char* what;
    TStrings list;
    std::string text;
    int maxCount;
    TStrings want;
  } cases[] = {
      {"case-insensitive duplicate moves up", {"Ann", "BOB", "cy"}, "bob", 8, {"bob", "Ann", "cy"}},
      {"into empty", {}, "x", 8, {"x"}},
      {"case ignored beyond ASCII", {"\xc3\x89mile", "x"}, "\xc3\xa9mile", 8, {"\xc3\xa9mile", "x"}},
      {"full list drops the last", full, "new", 8, {"new", "a", "b", "c", "d", "e", "f", "g"}},
      {"full list, existing entry", full, "E", 8, {"E", "a", "b", "c", "d", "f", "g", "h"}},
      {"already first", {"x", "y"}, "X", 8, {"X", "y"}},
      {"every duplicate goes", {"x", "a", "X", "b", "x"}, "x", 8, {"x", "a", "b"}},
      {"over-long list is cut", full, "new", 3, {"new", "a", "b"}},
      {"maximum one", {"a", "b"}, "c", 1, {"c"}},
      {"maximum below one keeps the text alone", {"a", "b"}, "c", 0, {"c"}},
  };
  for (const auto& c : cases) {
    TStrings list = c.list;
    InsertRecent(list, c.text, c.maxCount);
    EXPECT_EQ(list, c.want) << c.what;
  }
}

TEST(RecentList, TextMayBeAnEntryOfTheList) {
  TStrings list{"a", "b", "c"};
  InsertRecent(list, list[1], 8);
  EXPECT_EQ(list, (TStrings{"b", "a", "c"}));
}

TEST(TextEncoding, Utf8IsTakenOnlyWhenWellFormed) {
  const struct {
    std::string Bytes;
    bool Valid;
  } cases[] = {
      {"", true},
      {"ascii", true},
      {"\xC3\xB6", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC3", false},              // cut short
      {"\xE2\x82", false},          // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // a lone continuation byte
      {"caf\xE9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.Bytes), c.Valid) << c.Bytes;
  EXPECT_EQ(Windows1252ToUtf8("\x80\x9F\xA0\xFF"), "\xE2\x82\xAC\xC5\xB8\xC2\xA0\xC3\xBF");
}

// One grammar for the composer's warning and the gateway's refusal.
TEST(MailAddress, FaultsByPart) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view Address;
    TAddressFault Fault;
  } cases[] = {
      {"ann@example.org"sv, TAddressFault::None},
      {"\"ann \\\" smith\"@example.org"sv, TAddressFault::None},
      {"ann@[192.0.2.1]"sv, TAddressFault::None},
      {"ann.example.org"sv, TAddressFault::NoAt},
      {"ann..b@example.org"sv, TAddressFault::LocalPart},
      {"\"ann@example.org"sv, TAddressFault::LocalPart},
      // strchr would take a NUL for one of atext's specials.
      {"an\0n@example.org"sv, TAddressFault::LocalPart},
      {"ann@exam\0ple.org"sv, TAddressFault::Domain},
      {"ann@example.org."sv, TAddressFault::Domain},
      {"ann@[]"sv, TAddressFault::Domain},
      {"ann@[192.0.2.1 ]"sv, TAddressFault::Domain},
      {"ann@[192.0.[2].1]"sv, TAddressFault::Domain},
  };
  for (const auto& c : cases) EXPECT_EQ(MailAddressFault(c.Address), c.Fault) << c.Address;
}
