#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>


// The nine texts of a message. The first eight are in the order of the
// file's header records.
struct TMessageTexts {
  std::string From, Groups, Subject, Organization, CC, ReplyTo, Signature, OtherHeaders;
  std::string Body;

  static constexpr int RecordCount = 8;
  std::array<std::string*, RecordCount> Records() {
    return {&From, &Groups, &Subject, &Organization, &CC, &ReplyTo, &Signature, &OtherHeaders};
  }
  std::array<const std::string*, RecordCount> Records() const {
    return {&From, &Groups, &Subject, &Organization, &CC, &ReplyTo, &Signature, &OtherHeaders};
  }
  bool operator==(const TMessageTexts&) const = default;
};

// The first five bytes of every message file.
inline constexpr std::string_view MessageFileMagic{"\x07\x08PMR", 5};

// One header record: a 4-byte little-endian length, then the bytes.
void AppendField(std::string& block, std::string_view text);
// Removes the first record from the front of the block and answers its text;
// an empty block gives the empty text. Fails with "Invalid message file header".
std::string TakeField(std::string& block);

// The file's bytes: the own format with headers, or the body alone.
std::string EncodeMessageFile(const TMessageTexts& texts, bool withHeaders);
// A sent copy: the message file with a ninth header record, the Message-ID
// the service gave the article. Readers of the eight records pass over it.
std::string EncodeSentMessageFile(const TMessageTexts& texts, std::string_view messageId);
// A message file's ninth record; empty when it has none or is no message file.
std::string SentMessageId(std::string_view content);

// Decodes a whole file into `texts`. A file without the magic is the body alone
// and the other texts stay; the answer says whether the header texts were
// replaced. On a failure `texts` is untouched.
bool DecodeMessageFile(std::string_view content, TMessageTexts& texts);

void WriteMessageFile(const std::string& fileName, const TMessageTexts& texts, bool withHeaders);
// Decodes as above, and gives the texts as UTF-8: a file whose texts are not
// all valid UTF-8 was written in Windows-1252 and is converted from it (a
// later save writes UTF-8).
bool ReadMessageFile(const std::string& fileName, TMessageTexts& texts);
