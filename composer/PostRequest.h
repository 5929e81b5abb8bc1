#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Exceptions.h"

// The form body of one posting request, as the service's posting page takes it.

// 256 entries indexed by byte value: letters as themselves, space as "+",
// every other byte as "%" and two upper-case hex digits.
const std::array<std::string, 256>& FormEncodeTable();

std::string FormEncode(std::string_view text);
// Length of FormEncode(text) without building it.
std::size_t FormEncodedLength(std::string_view text);

constexpr std::size_t kMaxMessageSize = 51200;

// The newsgroups of the Groups field: sorted ignoring case, duplicates dropped.
class TGroupList {
public:
  bool Empty() const { return FNames.empty(); }
  int Count() const { return static_cast<int>(FNames.size()); }
  const std::string& At(int index) const { return FNames.at(static_cast<std::size_t>(index)); }
  void Clear() { FNames.clear(); }
  // Parses the Groups field; an empty name empties the list and fails with
  // "Group name should not be empty!".
  void Fill(std::string_view groupsField);
  // Inserts at the sorted place; false when a name equal ignoring case is there.
  bool Add(const std::string& name);

private:
  std::vector<std::string> FNames;
};

// The texts a request carries.
struct TPostFields {
  std::string From;
  std::string Subject;
  std::string Organization;
  std::string Body;
  std::string Signature;
};

// Body lines, then signature lines, joined by single LF characters.
std::string MessageText(std::string_view body, std::string_view signature);

// The nine fields; fails with "Message body is too big" past 51200 encoded bytes.
std::string MakePostRequest(const TPostFields& fields, std::string_view newsgroups, bool preview);
