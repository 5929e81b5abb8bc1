// A followup's texts made from the article it answers, and the news: links
// and arguments that name one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composer/Followup.h"
#include "composer/NewsUrl.h"
#include "composer/ProgramArguments.h"

namespace {
using TLines = std::vector<std::string>;
using TKind = TNewsTarget::TKind;

TEST(NewsUrl, LinksNameAnArticleOrAGroupOrNothing) {
  const struct {
    const char* url;
    TNewsTarget target;
  } cases[] = {
      {"news:part.1@example.org", {TKind::Article, "<part.1@example.org>"}},
      {"news:<part.1@example.org>", {TKind::Article, "<part.1@example.org>"}},
      {"news:%3Cpart.1%40example.org%3E", {TKind::Article, "<part.1@example.org>"}},
      {"snews://news.example.org:563/part.1@example.org", {TKind::Article, "<part.1@example.org>"}},
      {"NEWS:comp.lang.c", {TKind::Group, "comp.lang.c"}},
      {"news://news.example.org/de.test", {TKind::Group, "de.test"}},
      {"nntp://news.example.org/de.test/1234", {TKind::Group, "de.test"}},
      {"nntp:de.test", {}},
      {"news:comp.*", {}},
      {"news:a b@example.org", {}},
      {"news://news.example.org/", {}},
      {"http://example.org/news:x@y", {}},
      {"news:<x@y>\r\nPath: evil", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNewsUrl(c.url), c.target) << c.url;
  // ArticleTarget takes a bare id and adds the brackets itself; text that is no id gives the
  // default target instead of a bracketed "no id".
  EXPECT_EQ(ArticleTarget("x.1@example.org"), (TNewsTarget{TKind::Article, "<x.1@example.org>"}));
  EXPECT_EQ(ArticleTarget("no id"), TNewsTarget{});
}

// What the desktop hands over (%u: a link, or a file as a path or a file: URL).
TEST(NewsUrl, TheCommandLineNamesATargetOrAFileNeverBoth) {
  // The first entry of each list stands for the program's own name, so the parsers must skip it. A
  // row fills either target or files and leaves the other empty.
  const struct {
    QStringList args;
    TNewsTarget target;
    std::vector<std::string> files;
  } cases[] = {
      {{"pellomar", "news:a.1@example.org"}, {TKind::Article, "<a.1@example.org>"}, {}},
      {{"pellomar", "--followup", "<a.1@example.org>"}, {TKind::Article, "<a.1@example.org>"}, {}},
      {{"pellomar", "news:de.test"}, {TKind::Group, "de.test"}, {}},
      {{"pellomar", "file:///home/ann/My%20Drafts/a.PMR"}, {}, {"/home/ann/My Drafts/a.PMR"}},
      {{"pellomar", "drafts/a.PMR"}, {}, {"drafts/a.PMR"}},
  };
  // Both parsers see the same list, so a link also taken for a file, or a path taken for a link,
  // fails here even when the right parser got it right.
  for (const auto& c : cases) {
    EXPECT_EQ(NewsTargetArgument(c.args), c.target) << c.args.join(' ').toStdString();
    EXPECT_EQ(MessageFileArguments(c.args), c.files) << c.args.join(' ').toStdString();
  }
}

TEST(Followup, SubjectsGetReOnceAndAuthorsTheirNames) {
  // Prefixes are matched whatever their case, with or without a blank after them, and repeated
  // ones fold into one: "RE: re:Threads" gives "Re: Threads". An empty subject still gets the
  // prefix, with its trailing blank.
  for (const auto& [typed, reply] : std::vector<std::pair<std::string, std::string>>{
           {"Threads", "Re: Threads"}, {"Re: Threads", "Re: Threads"}, {"RE: re:Threads", "Re: Threads"}, {"", "Re: "}})
    EXPECT_EQ(ReplySubject(typed), reply) << typed;
  // The name comes from the display name without its quotes, else from the comment in parentheses,
  // else it is the address without brackets.
  for (const auto& [from, name] : std::vector<std::pair<std::string, std::string>>{
           {"Ann Example <ann@example.org>", "Ann Example"},
           {"\"Example, Ann\" <ann@example.org>", "Example, Ann"},
           {"ann@example.org (Ann Example)", "Ann Example"},
           {"<ann@example.org>", "ann@example.org"},
           {"ann@example.org", "ann@example.org"}})
    EXPECT_EQ(AttributionName(from), name) << from;
}

TEST(Followup, ReferencesAppendTheParentAndKeepTheFirstAndLastThreeWhenTrimmed) {
  EXPECT_EQ(FollowupReferences("", "<p@x.org>"), "<p@x.org>");
  // The double blank between the ids comes back as a single one; in the next check a word that is
  // no id is dropped without losing the ids around it.
  EXPECT_EQ(FollowupReferences("<a@x.org>  <b@x.org>", "<p@x.org>"), "<a@x.org> <b@x.org> <p@x.org>");
  EXPECT_EQ(FollowupReferences("<a@x.org> bogus <b@x.org>", "<p@x.org>"), "<a@x.org> <b@x.org> <p@x.org>");
  std::string many;
  std::vector<std::string> ids;
  // Each id has 45 characters (46 from number 10 on), and its blank makes 46 or 47, so the list
  // comes to 10 * 46 + 30 * 47 = 1870 characters and has to be trimmed.
  for (int i = 0; i < 40; ++i) {
    ids.push_back("<" + std::string(30, 'a') + std::to_string(i) + "@example.org>");
    many += ids.back() + " ";
  }
  const std::string refs = FollowupReferences(many, "<p@x.org>");
  EXPECT_LE(std::string("References: " + refs).size(), kMaxReferencesLine);
  // One id with its blank takes at most 47 characters. A line less than 50 short of the limit
  // therefore had no room to spare for a whole further id.
  EXPECT_GT(std::string("References: " + refs).size(), kMaxReferencesLine - 50) << "trimmed no more than needed";
  // rfind with position 0 looks only at the start, so this is a prefix test: the thread's first id
  // must still lead the line.
  EXPECT_EQ(refs.rfind(ids[0] + " ", 0), 0u) << refs;
  EXPECT_NE(refs.find(" " + ids[37] + " " + ids[38] + " " + ids[39] + " <p@x.org>"), std::string::npos) << refs;
  EXPECT_EQ(refs.find(ids[1] + " "), std::string::npos) << "the second goes first";
}

// A flowed parent in quoted-printable Latin-1: its paragraphs come back whole,
// quoted once more and wrapped within 72 columns, its signature gone.
TEST(Followup, TheParentsTextIsQuotedUnderAnAttributionWithoutItsSignature) {
  // The two kinds of line end differ: "=" at the end is a soft break of the encoding, a blank at
  // the end is a flowed break. The blank before "From here" is stuffing and has to go, and "-- "
  // must not be joined with the next line although it ends in a blank.
  const std::string article =
      "From: =?ISO-8859-1?Q?J=F6rg?= <joerg@example.org>\r\n"
      "Newsgroups: de.test, de.alt.test\r\n"
      "Subject: Re: Threads\r\n"
      "Message-ID: <p.1@example.org>\r\n"
      "References: <r.1@example.org>\r\n"
      "Content-Type: text/plain; charset=ISO-8859-1; format=flowed\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "\r\n"
      "Gr=FC=DFe an alle, dies ist ein langer Absatz, der in mehreren Zeilen =\r\n"
      "kommt und \r\n"
      "wieder zusammengesetzt wird.\r\n"
      "> Ein Zitat \r\n"
      "> geht weiter.\r\n"
      "\r\n"
      " From here\r\n"
      "-- \r\n"
      "J=F6rg\r\n";
  const TParentArticle p = ReadParentArticle(article);
  EXPECT_EQ(p.From, "Jörg <joerg@example.org>");
  EXPECT_EQ(p.MessageId, "<p.1@example.org>");
  // Reading keeps the empty first line and the signature; they are dropped only when the followup
  // is made.
  EXPECT_EQ(p.Lines, (TLines{"", "Grüße an alle, dies ist ein langer Absatz, der in mehreren Zeilen kommt und wieder "
                                 "zusammengesetzt wird.",
                             "> Ein Zitat geht weiter.", "", "From here", "-- ", "Jörg"}));
  const TFollowup f = MakeFollowup(p);
  EXPECT_EQ(f.Groups, "de.test,de.alt.test");
  EXPECT_FALSE(f.ToPoster);
  EXPECT_EQ(f.Subject, "Re: Threads");
  EXPECT_EQ(f.References, "<r.1@example.org> <p.1@example.org>");
  // With its mark the first quoted line has 67 columns, and " kommt" would make it 73, past the 72
  // allowed. Text already quoted gets ">" without a blank, an empty line gets a bare ">", and the
  // empty line that opened the article is gone.
  EXPECT_EQ(f.Body,
            "Jörg wrote:\n"
            "> Grüße an alle, dies ist ein langer Absatz, der in mehreren Zeilen\n"
            "> kommt und wieder zusammengesetzt wird.\n"
            ">> Ein Zitat geht weiter.\n"
            ">\n"
            "> From here\n"
            "\n");
}

// The article comes from anyone: what it hides in its headers and text must
// not end up in the new message's fields, where it would get it refused.
TEST(Followup, ControlCharactersOfAHostileArticleStayOut) {
  // The line breaks and the NUL in the headers are inside encoded words, so they appear only after
  // decoding and must be removed after it. The literal is split after \x01 because the "b" would
  // otherwise count as a hex digit, and the NUL is appended separately because it would end a
  // string made from a literal.
  const TParentArticle p = ReadParentArticle(
      std::string("From: =?UTF-8?Q?Eve=0D=0AX-Evil:_1?= <eve@example.org>\r\n"
                  "Subject: =?UTF-8?Q?Hi=0Athere=00?=\r\n"
                  "Message-ID: <ok@example.org> X-Evil: 1\r\n"
                  "Newsgroups: test.one\r\n"
                  "\r\n"
                  "a\x01" "b\x1b[31mred\tcell") +
      std::string(1, '\0') + "\r\n");
  EXPECT_EQ(p.From, "EveX-Evil: 1 <eve@example.org>");
  EXPECT_EQ(p.Subject, "Hithere");
  // An id followed by other text is refused whole, not cut down to its valid start.
  EXPECT_EQ(p.MessageId, "");
  // The tab is kept; of the escape sequence only the control character goes, so "[31m" stays as
  // text.
  EXPECT_EQ(p.Lines, (TLines{"ab[31mred\tcell"}));
}

TEST(Followup, FollowupToDecidesWhereTheAnswerGoes) {
  TParentArticle p;
  p.From = "Ann <ann@example.org>";
  p.Newsgroups = "a.b,c.d";
  p.MessageId = "<m@x.org>";
  p.FollowupTo = "c.d";
  EXPECT_EQ(MakeFollowup(p).Groups, "c.d");
  // The keyword is matched whatever its case. The groups still come from Newsgroups, not from the
  // keyword, and the mail address is taken out of From without the name.
  p.FollowupTo = "Poster";
  const TFollowup byMail = MakeFollowup(p);
  EXPECT_TRUE(byMail.ToPoster);
  EXPECT_EQ(byMail.Groups, "a.b,c.d");
  EXPECT_EQ(byMail.MailTo, "ann@example.org");
  // Once set, Reply-To takes precedence over From.
  p.ReplyTo = "Ann at work <ann@work.example>";
  EXPECT_EQ(MakeFollowup(p).MailTo, "ann@work.example");
}

TEST(Followup, TheReferencesLineReplacesAnyInTheOtherHeaders) {
  EXPECT_EQ(WithReferencesLine("", "<a@x.org>"), "References: <a@x.org>");
  // The old line is found although its name is in lower case, and the new one goes to the end, not
  // into its place. No line break follows the last header.
  EXPECT_EQ(WithReferencesLine("X-A: 1\r\nreferences: <old@x.org>\r\nKeywords: k", "<a@x.org>"),
            "X-A: 1\r\nKeywords: k\r\nReferences: <a@x.org>");
}
}  // namespace
