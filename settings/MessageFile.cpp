#include "settings/MessageFile.h"

#include <algorithm>
#include <vector>

#include "settings/ProgramConfig.h"
#include "support/core/Exceptions.h"
#include "support/core/FileStrings.h"
#include "support/core/StrUtils.h"
#include "support/core/TextEncoding.h"
#include "support/core/Texts.h"

namespace {

constexpr std::size_t FieldsEnd = 29;  // magic and three eight-digit fields

// One length field, read up to its end or its first zero byte.
std::int32_t HexField(std::string_view content, std::size_t offset) {
  std::string_view field = offset < content.size() ? content.substr(offset, 8) : std::string_view{};
  field = field.substr(0, field.find('\0'));
  std::uint32_t value = 0;
  bool valid = !field.empty();
  for (char c : field) {
    const int d = HexDigitValue(c);
    if (d < 0) valid = false;
    value = value * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  if (!valid) throw EConvertError(FormatText(TrText("MessageFile", "'$%1' is not a valid integer value"), {field}));
  // Eight digits with the top bit set are a negative length.
  return static_cast<std::int32_t>(value);
}

std::int32_t LittleEndian32(std::string_view bytes) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

}  // namespace

void AppendField(std::string& block, std::string_view text) {
  const auto n = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  block.append(text);
}

std::string TakeField(std::string& block) {
  if (block.empty()) return {};
  if (block.size() < 4) throw Exception(TrText("MessageFile", "Invalid message file header"));
  const std::int32_t len = LittleEndian32(block);
  if (len < 0 || static_cast<std::size_t>(len) > block.size() - 4) throw Exception(TrText("MessageFile", "Invalid message file header"));
  std::string text = block.substr(4, static_cast<std::size_t>(len));
  block.erase(0, 4 + static_cast<std::size_t>(len));
  return text;
}

namespace {

std::string EncodeWithHeaders(const TMessageTexts& texts, std::string_view extraRecord) {
  std::string block;
  for (const std::string* record : texts.Records()) AppendField(block, *record);
  if (!extraRecord.empty()) AppendField(block, extraRecord);
  std::string content;
  content.reserve(FieldsEnd + block.size() + texts.Body.size());
  content.append(MessageFileMagic);
  content += IntToHex(static_cast<std::uint32_t>(block.size()), 8);
  content += IntToHex(static_cast<std::uint32_t>(texts.Body.size()), 8);
  content += "00000000";
  content += block;
  content += texts.Body;
  return content;
}

}  // namespace

std::string EncodeMessageFile(const TMessageTexts& texts, bool withHeaders) {
  return withHeaders ? EncodeWithHeaders(texts, {}) : texts.Body;
}

std::string EncodeSentMessageFile(const TMessageTexts& texts, std::string_view messageId) {
  return EncodeWithHeaders(texts, messageId);
}

std::string SentMessageId(std::string_view content) {
  if (content.substr(0, MessageFileMagic.size()) != MessageFileMagic) return {};
  try {
    const std::int32_t h = HexField(content, 5);
    if (h < 0 || content.size() < FieldsEnd + static_cast<std::uint64_t>(h)) return {};
    std::string block(content.substr(FieldsEnd, static_cast<std::size_t>(h)));
    for (int i = 0; i < TMessageTexts::RecordCount; ++i) TakeField(block);
    return TakeField(block);
  } catch (const Exception&) {
    return {};
  }
}

bool DecodeMessageFile(std::string_view content, TMessageTexts& texts) {
  if (content.substr(0, MessageFileMagic.size()) != MessageFileMagic) {
    texts.Body.assign(content);
    return false;
  }
  const std::int32_t h = HexField(content, 5);
  const std::int32_t b = HexField(content, 13);
  if (h < 0 || b < 0 || content.size() < FieldsEnd + static_cast<std::uint64_t>(h) + static_cast<std::uint64_t>(b))
    throw Exception(TrText("MessageFile", "Invalid message file"));

  // Decoded whole before anything is handed out, so a bad record changes nothing.
  TMessageTexts decoded;
  std::string block(content.substr(FieldsEnd, static_cast<std::size_t>(h)));
  for (std::string* record : decoded.Records()) *record = TakeField(block);
  decoded.Body.assign(content.substr(FieldsEnd + static_cast<std::size_t>(h), static_cast<std::size_t>(b)));
  texts = std::move(decoded);
  return true;
}

void WriteMessageFile(const std::string& fileName, const TMessageTexts& texts, bool withHeaders) {
  ReplaceFileString(fileName, EncodeMessageFile(texts, withHeaders));
}

bool ReadMessageFile(const std::string& fileName, TMessageTexts& texts) {
  TMessageTexts read = texts;
  const std::uint64_t limit = static_cast<std::uint64_t>(ProgramConfig().MaxMessageFileMB) << 20;
  const bool withHeaders = DecodeMessageFile(LoadRegularFileString(fileName, limit), read);
  // One encoding per file: UTF-8 when every text is valid UTF-8, else the
  // code page older files were written in.
  std::vector<std::string*> replaced{&read.Body};
  if (withHeaders)
    for (std::string* record : read.Records()) replaced.push_back(record);
  const bool utf8 = std::all_of(replaced.begin(), replaced.end(), [](const std::string* t) { return IsValidUtf8(*t); });
  if (!utf8)
    for (std::string* t : replaced) *t = Windows1252ToUtf8(*t);
  texts = std::move(read);
  return withHeaders;
}
