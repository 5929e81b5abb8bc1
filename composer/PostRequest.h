#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QString;

#include "support/core/Exceptions.h"

// The form body of one posting request, as the service's posting page takes it.

// 256 entries indexed by byte value: letters as themselves, space as "+",
// every other byte as "%" and two upper-case hex digits.
const std::array<std::string, 256>& FormEncodeTable();

std::string FormEncode(std::string_view text);
// Length of FormEncode(text) without building it.
std::size_t FormEncodedLength(std::string_view text);
// The same for a memo's raw widget text as it will be sent (CR LF breaks),
// without building either: this runs on every keystroke in the body.
std::size_t FormEncodedLength(const QString& memoText);

// Most bytes the encoded message text may take.
constexpr std::size_t kMaxMessageSize = 51200;
// "Message body is too big", in the user's language.
std::string BodyTooBigText();
// Whether a body of this many characters, its line breaks not counted, is past
// the limit however it encodes: each character takes a byte at least.
constexpr bool BodyCannotFit(std::size_t characters) { return characters > kMaxMessageSize; }

// The newsgroups of the Groups field: sorted ignoring case, duplicates dropped.
// A cache of the field: cleared when the field changes, filled again from it
// the next time a count or an item is asked for.
class TGroupList {
public:
  // Gives the Groups field's text at the moment of the call.
  using TFieldSource = std::function<std::string()>;

  TGroupList() = default;
  explicit TGroupList(TFieldSource groupsField) : FGroupsField(std::move(groupsField)) {}

  // Fill from the field if the list is empty; may fail with
  // "Group name should not be empty!".
  int GroupCount();
  // The entry at a 0-based index below GroupCount().
  std::string GroupAt(int index);
  void ClearGroups() { FNames.clear(); }

  // The list as it stands, without filling.
  bool Empty() const { return FNames.empty(); }
  int Count() const { return static_cast<int>(FNames.size()); }
  const std::string& At(int index) const { return FNames.at(static_cast<std::size_t>(index)); }

  // Parses a Groups text; an empty name empties the list and fails with
  // "Group name should not be empty!".
  void Fill(std::string_view groupsField);
  // Inserts at the sorted place; false when a name equal ignoring case is there.
  bool Add(const std::string& name);

private:
  void FillIfEmpty();

  TFieldSource FGroupsField;
  std::vector<std::string> FNames;
};

// The texts a request carries, as the composer window holds them. Signature
// is left empty by a caller that keeps the signature out of the message.
struct TPostFields {
  std::string From;
  std::string Subject;
  std::string Organization;
  std::string Body;
  std::string Signature;
  // The Additional page; each goes out only when it is not blank.
  std::string ReplyTo;
  std::string CC;
  std::string OtherHeaders;  // one "Name: value" a line, as the memo holds them
};

// The Other headers' lines without blank ones; fails naming the first line
// that is not "Name: value" with a name of header-field characters and a
// value on the same line.
std::vector<std::string> OtherHeaderLines(std::string_view text);

// Body lines, then signature lines, joined by single LF characters.
std::string MessageText(std::string_view body, std::string_view signature);

// The nine fields, then RT, CC and HD for the Additional page's texts that
// are not blank; fails with "Message body is too big" past 51200 encoded
// bytes of message text, or as OtherHeaderLines does.
std::string MakePostRequest(const TPostFields& fields, std::string_view newsgroups, bool preview);

// A preview names the first newsgroup of the sorted list alone; empty when
// the list has none.
std::string MakePreviewRequest(TGroupList& groupList, const TPostFields& fields);
