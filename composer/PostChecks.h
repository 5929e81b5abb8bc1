#pragma once
#include <string>
#include <string_view>
#include <vector>

// What Usenet's readers expect of an article, checked before it is sent: one
// pass over the message's texts that collects every finding.

// The texts as they would be sent.
struct TPostCheckInput {
  std::string From;
  std::string Groups;
  std::string Subject;
  std::string Body;
  std::string Signature;  // empty when the signature is not added
  std::string SubjectPlaceholder;
  std::string BodyPlaceholder;
  std::vector<std::string> SubjectMisspellings;  // as the spelling found them
};

// Lines a body line may hold, signature lines past its delimiter, and groups one article may name.
constexpr std::size_t kMaxLineLength = 79;
constexpr std::size_t kMaxSignatureLines = 4;
constexpr int kMaxGroupsPerArticle = 4;

// Every finding, in a fixed order; none for a message with nothing to say.
std::vector<std::string> PostFindings(const TPostCheckInput& input);

// The one question that lists the findings, "Send anyway?" at its end;
// empty without findings.
std::string PostCheckQuestion(const std::vector<std::string>& findings);

// A newsgroup name: components of ASCII letters, digits, "+", "-" and "_",
// joined by single dots.
bool IsValidNewsgroupName(std::string_view name);
// The address of a From text: the part in angle brackets, else the text
// without a trailing comment in parentheses.
std::string FromAddress(std::string_view from);
