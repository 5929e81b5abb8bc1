#include <gtest/gtest.h>

#include <QLocale>

#include <cstdio>
#include <optional>
#include <vector>

#include "composer/PostRequest.h"

namespace {

// What the service expects for one byte, worked out independently of the table.
std::string ExpectedEntry(unsigned char b) {
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return std::string(1, static_cast<char>(b));
  if (b == ' ') return "+";
  char hex[4];
  std::snprintf(hex, sizeof hex, "%%%02X", b);
  return hex;
}

std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no failure)";
}

TPostFields Fields(std::string from, std::string subject, std::string org, std::string body, std::string sig) {
  TPostFields f;
  f.From = std::move(from);
  f.Subject = std::move(subject);
  f.Organization = std::move(org);
  f.Body = std::move(body);
  f.Signature = std::move(sig);
  return f;
}

TPostFields Additional(std::string replyTo, std::string cc, std::string headers) {
  TPostFields f = Fields("f", "s", "", "b", "");
  f.ReplyTo = std::move(replyTo);
  f.CC = std::move(cc);
  f.OtherHeaders = std::move(headers);
  return f;
}

}  // namespace

TEST(FormEncode, EveryByte) {
  std::string all, expected;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(FormEncodeTable()[byte], ExpectedEntry(byte)) << b;
    EXPECT_EQ(FormEncode(one), ExpectedEntry(byte)) << b;
    all += one;
    expected += ExpectedEntry(byte);
  }
  EXPECT_EQ(FormEncode(all), expected);
  EXPECT_EQ(FormEncodedLength(all), expected.size());
  // Reversed, so every byte also stands last and first once more.
  const std::string reversed(all.rbegin(), all.rend());
  std::string expectedReversed;
  for (const char c : reversed) expectedReversed += ExpectedEntry(static_cast<unsigned char>(c));
  EXPECT_EQ(FormEncode(reversed), expectedReversed);
}

TEST(FormEncode, Texts) {
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {"", ""},
      {"Hi there", "Hi+there"},
      {"a1.b", "a%31%2Eb"},
      {"x.y+z", "x%2Ey%2Bz"},
      {"\r\n", "%0D%0A"},
      {"a.", "a%2E"},
      {".a", "%2Ea"},
      {"a", "a"},
      {" ", "+"},
      {"0", "%30"},
      {"\xe9t\xe9", "%E9t%E9"},
      {std::string("a\0b", 3), "a%00b"},
      {"100% & =?", "%31%30%30%25+%26+%3D%3F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormEncode(c.text), c.encoded) << c.text;
    EXPECT_EQ(FormEncodedLength(c.text), c.encoded.size()) << c.text;
  }
}

TEST(GroupList, FillsFromTheField) {
  struct Case {
    std::string field;
    std::vector<std::string> groups;  // empty with a failure
    bool fails;
  } cases[] = {
      {"b.x, A.y ,a.Y,", {"A.y", "b.x"}, false},
      {"a.b,", {"a.b"}, false},
      {"", {}, false},
      {" \t\r\n ", {}, false},
      {"  c.c  ", {"c.c"}, false},
      {"c,B,a,b,C", {"a", "B", "c"}, false},
      {",a.b", {}, true},
      {"a.b,,c.d", {}, true},
      {"a.b, ,c.d", {}, true},
      {"a.b,\t,c", {}, true},
      {"a.b,\t", {"a.b"}, false},
      {",", {}, true},
  };
  for (const auto& c : cases) {
    TGroupList GroupList([&] { return c.field; });
    if (c.fails) {
      EXPECT_EQ(FailureOf([&] { GroupList.GroupCount(); }), "Group name should not be empty!") << c.field;
      EXPECT_TRUE(GroupList.Empty()) << c.field;
      // Fails again without any change of the field.
      EXPECT_EQ(FailureOf([&] { GroupList.GroupAt(0); }), "Group name should not be empty!") << c.field;
      continue;
    }
    ASSERT_EQ(GroupList.GroupCount(), static_cast<int>(c.groups.size())) << c.field;
    for (std::size_t i = 0; i < c.groups.size(); ++i)
      EXPECT_EQ(GroupList.GroupAt(static_cast<int>(i)), c.groups[i]) << c.field;
  }
}

TEST(GroupList, OneLocaleOrderForEveryName) {
  // The user's locale sorts punctuation its own way: "." and "_" before "+".
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const struct {
    std::string field;
    std::vector<std::string> groups;
  } cases[] = {
      {"comp.lang.c++,comp.lang.c.moderated", {"comp.lang.c.moderated", "comp.lang.c++"}},
      {"comp.lang.c.moderated,comp.lang.c++", {"comp.lang.c.moderated", "comp.lang.c++"}},
      // Plain and non-ASCII names in one list, in any order of typing.
      {"a.b,a_c,a.\xC3\xA9", {"a_c", "a.b", "a.\xC3\xA9"}},
      {"a.\xC3\xA9,a_c,a.b", {"a_c", "a.b", "a.\xC3\xA9"}},
      {"a_c,a.\xC3\xA9,a.b", {"a_c", "a.b", "a.\xC3\xA9"}},
  };
  for (const auto& c : cases) {
    TGroupList groups([&] { return c.field; });
    std::vector<std::string> got;
    for (int i = 0; i < groups.GroupCount(); ++i) got.push_back(groups.GroupAt(i));
    EXPECT_EQ(got, c.groups) << c.field;
  }
  QLocale::setDefault(saved);
}

TEST(GroupList, IsACacheOfTheField) {
  std::string field = "b.b,a.a";
  int reads = 0;
  TGroupList GroupList([&] {
    ++reads;
    return field;
  });
  EXPECT_EQ(GroupList.GroupAt(0), "a.a");
  EXPECT_EQ(GroupList.GroupCount(), 2);
  EXPECT_EQ(reads, 1);

  // Until cleared the list keeps what it had.
  field = "z.z";
  EXPECT_EQ(GroupList.GroupCount(), 2);
  GroupList.ClearGroups();
  EXPECT_EQ(GroupList.GroupAt(0), "z.z");
  EXPECT_EQ(GroupList.GroupCount(), 1);

  // A failed fill leaves nothing behind; the mended field fills again.
  GroupList.ClearGroups();
  field = "a.a,,b.b";
  EXPECT_EQ(FailureOf([&] { GroupList.GroupCount(); }), "Group name should not be empty!");
  field = "a.a,b.b";
  EXPECT_EQ(GroupList.GroupCount(), 2);
}

TEST(PostRequest, ExactBodies) {
  const TPostFields plain = Fields("Ann <ann@x.example>", "Hello", "Acme", "one\r\ntwo\r\n", "sig");
  struct Case {
    const char* what;
    TPostFields fields;
    std::string newsgroups;
    bool preview;
    std::string body;
  } cases[] = {
      {"send", plain, "a.a", false,
       "FR=Ann+%3Cann%40x%2Eexample%3E&NG=a%2Ea&SUB=Hello&ORG=Acme&type=power"
       "&BD=one%0Atwo%0Asig&DOSEND=Send&SP=n&SCC=n"},
      {"preview", plain, "a.a", true,
       "FR=Ann+%3Cann%40x%2Eexample%3E&NG=a%2Ea&SUB=Hello&ORG=Acme&type=power"
       "&BD=one%0Atwo%0Asig&DOPREV=Preview&SP=n&SCC=n"},
      {"batch of groups, the joining comma encoded", plain, "a.a,b.b", false,
       "FR=Ann+%3Cann%40x%2Eexample%3E&NG=a%2Ea%2Cb%2Eb&SUB=Hello&ORG=Acme&type=power"
       "&BD=one%0Atwo%0Asig&DOSEND=Send&SP=n&SCC=n"},
      {"all empty, send", {}, "", false, "FR=&NG=&SUB=&ORG=&type=power&BD=&DOSEND=Send&SP=n&SCC=n"},
      {"all empty, preview", {}, "", true, "FR=&NG=&SUB=&ORG=&type=power&BD=&DOPREV=Preview&SP=n&SCC=n"},
      {"no trailing LF, From not trimmed", Fields(" x ", "", "", "one", ""), "g", false,
       "FR=+x+&NG=g&SUB=&ORG=&type=power&BD=one&DOSEND=Send&SP=n&SCC=n"},
      {"empty lines survive, lone CR and LF break lines", Fields("", "", "", "a\r\n\r\nb\rc\n", "\r\ns"), "g", true,
       "FR=&NG=g&SUB=&ORG=&type=power&BD=a%0A%0Ab%0Ac%0A%0As&DOPREV=Preview&SP=n&SCC=n"},
      {"signature alone", Fields("", "", "", "", "-- \r\nAnn"), "g", false,
       "FR=&NG=g&SUB=&ORG=&type=power&BD=%2D%2D+%0AAnn&DOSEND=Send&SP=n&SCC=n"},
      {"field texts with separators", Fields("a&b=c", "x?y", "%", "", ""), "g", false,
       "FR=a%26b%3Dc&NG=g&SUB=x%3Fy&ORG=%25&type=power&BD=&DOSEND=Send&SP=n&SCC=n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakePostRequest(c.fields, c.newsgroups, c.preview), c.body) << c.what;
}

TEST(PostRequest, MessageSizeLimit) {
  struct Case {
    const char* what;
    std::string body, signature;
    bool accepted;
  } cases[] = {
      {"51200 letters", std::string(51200, 'a'), "", true},
      {"51201 letters", std::string(51201, 'a'), "", false},
      {"51198 encoded and a letter", std::string(17066, '.') + "a", "", true},
      {"51198 encoded and two letters", std::string(17066, '.') + "ab", "", true},
      {"51198 encoded and three letters", std::string(17066, '.') + "abc", "", false},
      {"the joining LF counts", std::string(51196, 'a'), "b", true},  // 51196 + %0A + b
      {"the joining LF pushes it over", std::string(51197, 'a'), "b", false},
      {"line breaks of the body do not count twice", std::string(51200, 'a') + "\r\n", "", true},
  };
  for (const auto& c : cases) {
    const TPostFields fields = Fields("f", "s", "o", c.body, c.signature);
    for (const bool preview : {false, true}) {
      if (c.accepted) {
        const std::string r = MakePostRequest(fields, "g", preview);
        const auto bd = r.find("&BD=") + 4;
        EXPECT_LE(r.find('&', bd) - bd, kMaxMessageSize) << c.what;
      } else {
        EXPECT_EQ(FailureOf([&] { MakePostRequest(fields, "g", preview); }), "Message body is too big") << c.what;
      }
    }
  }
}

TEST(PostRequest, PreviewNamesTheFirstGroupAlone) {
  const TPostFields fields = Fields("f", "", "", "b", "");
  struct Case {
    std::string groups;
    std::optional<std::string> ng;  // none: empty result
  } cases[] = {
      {"z.z, a.a", "a%2Ea"},
      {"B.b,a.A,b.B", "a%2EA"},
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const auto& c : cases) {
    TGroupList GroupList([&] { return c.groups; });
    const std::string r = MakePreviewRequest(GroupList, fields);
    if (!c.ng) {
      EXPECT_EQ(r, "") << c.groups;
      continue;
    }
    EXPECT_EQ(r, "FR=f&NG=" + *c.ng + "&SUB=&ORG=&type=power&BD=b&DOPREV=Preview&SP=n&SCC=n") << c.groups;
  }

  TGroupList bad([] { return std::string("a.a,,b.b"); });
  EXPECT_EQ(FailureOf([&] { MakePreviewRequest(bad, fields); }), "Group name should not be empty!");
  TGroupList big([] { return std::string("a.a"); });
  EXPECT_EQ(FailureOf([&] { MakePreviewRequest(big, Fields("", "", "", std::string(51201, 'x'), "")); }),
            "Message body is too big");
}

TEST(PostRequest, AdditionalFieldsFollowTheNineOnlyWhenFilled) {
  const std::string nine = "FR=f&NG=g&SUB=s&ORG=&type=power&BD=b&DOSEND=Send&SP=n&SCC=n";
  struct Case {
    const char* what;
    TPostFields fields;
    std::string tail;
  } cases[] = {
      {"none", Additional("", "", ""), ""},
      {"blank texts count as none", Additional("  ", " ", "\r\n  \r\n"), ""},
      {"Reply-To alone", Additional("Ann <ann@x.example>", "", ""), "&RT=Ann+%3Cann%40x%2Eexample%3E"},
      {"CC alone, trimmed", Additional("", " a@x.example, b@y.example ", ""), "&CC=a%40x%2Eexample%2C+b%40y%2Eexample"},
      {"headers alone: LF between lines, blank lines dropped, value trimmed",
       Additional("", "", "Followup-To:  alt.test \r\n\r\nX-No-Archive: yes\r\n"),
       "&HD=Followup%2DTo%3A+alt%2Etest%0AX%2DNo%2DArchive%3A+yes"},
      {"all three in order", Additional("r@x.example", "c@x.example", "Keywords: k"),
       "&RT=r%40x%2Eexample&CC=c%40x%2Eexample&HD=Keywords%3A+k"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakePostRequest(c.fields, "g", false), nine + c.tail) << c.what;
    // The preview carries them too.
    TGroupList groups([] { return std::string("g"); });
    std::string preview = nine + c.tail;
    preview.replace(preview.find("DOSEND=Send"), 11, "DOPREV=Preview");
    EXPECT_EQ(MakePreviewRequest(groups, c.fields), preview) << c.what;
  }
}

TEST(PostRequest, OtherHeadersMustBeNameColonValueLines) {
  struct Case {
    std::string text;
    std::string failure;  // empty: accepted
  } cases[] = {
      {"X-A: b\r\nSummary:s", ""},
      {"X-A: b\r\nno colon here", "Other headers, line 2 (\"no colon here\"): not in the form \"Name: value\""},
      {": value", "Other headers, line 1 (\": value\"): the header has no name"},
      {"X-A:   ", "Other headers, line 1 (\"X-A:   \"): the header has no value"},
      {"X A: b", "Other headers, line 1 (\"X A: b\"): the header name may hold only letters, digits and punctuation"},
      {"X-A: b\r\n  folded: on", "Other headers, line 2 (\"  folded: on\"): a header must stay on one line"},
      // A lone CR or LF is a line break too, so an injected header is its own line.
      {"X-A: b\rPath: evil", ""},
      {std::string("X-A: b\0c", 8), "Other headers, line 1 (\"" + std::string("X-A: b\0c", 8) + "\"): the value holds a control character"},
      {"X-\xc3\xa9: b", "Other headers, line 1 (\"X-\xc3\xa9: b\"): the header name may hold only letters, digits and punctuation"},
  };
  for (const auto& c : cases) {
    const TPostFields fields = Additional("", "", c.text);
    if (c.failure.empty()) EXPECT_NO_THROW(MakePostRequest(fields, "g", false)) << c.text;
    else EXPECT_EQ(FailureOf([&] { MakePostRequest(fields, "g", true); }), c.failure) << c.text;
  }
}
