#pragma once
#include <string>
#include <string_view>
#include <vector>

// A followup to an article as the composer starts it: where it goes, its
// subject and References, and the parent's text quoted under an attribution
// line. No Qt and no network here: the flow hands in the article's text.

// What a followup takes from the article it answers.
struct TParentArticle {
  std::string MessageId, From, ReplyTo, Newsgroups, FollowupTo, Subject, References;
  std::vector<std::string> Lines;  // the text as UTF-8 logical lines (flowed lines joined)
};

// Headers decoded, control characters dropped (TAB kept), a Message-ID kept
// only when it is a valid one; the body decoded from its transfer encoding and charset
// (UTF-8, US-ASCII, ISO-8859-1, Windows-1252; other bytes are read as
// Windows-1252 unless they are UTF-8) and flowed lines joined again.
TParentArticle ReadParentArticle(std::string_view article);

inline constexpr std::size_t kMaxReferencesLine = 998;  // unfolded, with "References: "

// "Re: " once before the subject, whatever "Re:" it had.
std::string ReplySubject(std::string_view subject);
// The parent's References (valid Message-IDs only) with its own Message-ID
// after them; when the field would pass 998 octets, identifiers go from the
// second on, never the first nor the last three (RFC 5537 3.4.4).
std::string FollowupReferences(std::string_view parentReferences, std::string_view parentId);
// The name a From shows ("Ann Example" of "Ann Example <ann@example.org>"),
// else its address.
std::string AttributionName(std::string_view from);
// The address alone of a From or Reply-To.
std::string AddressOf(std::string_view mailbox);

struct TFollowup {
  std::string Groups;  // Followup-To, else the parent's Newsgroups
  bool ToPoster = false;  // the parent asks for answers by mail (Followup-To: poster)
  std::string MailTo;     // the mailto: address of an answer by mail
  std::string Subject;
  std::string References;  // the value of the References header
  std::string Body;        // attribution, quote, an empty line for the answer; LF line ends
};

// "<name> wrote:", the parent's text with "> " before each line (">" before
// one quoted already) and its signature left out.
TFollowup MakeFollowup(const TParentArticle& parent);

// The "References: ..." line in the other headers, put in place of any
// there; the other lines stay as they are. LF or CR LF between lines.
std::string WithReferencesLine(std::string_view otherHeaders, std::string_view references);
