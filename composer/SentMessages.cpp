/*
 * Keeps the sent messages as files in one folder and finds them again by Message-ID.
 * StoreSentMessage takes its name from SentFileName, makes it unique and writes the file;
 * FindSentCopy reads the copies one by one until an ID matches.
 */
#include "composer/SentMessages.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "settings/DataFolder.h"
#include "support/core/FileStrings.h"
#include "support/core/AtomicFile.h"
#include "support/core/Exceptions.h"
#include "support/core/Texts.h"

namespace {

// Leaves room for the time, a " (n)" and the extension within a file name's 255 bytes.
constexpr std::size_t kMaxSubjectBytes = 200;

// Bytes from 0x80 up pass, so UTF-8 sequences stay whole. NUL is caught by the first test; strchr
// would also match it, as the string's end.
bool Unfit(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

// Cut at a character's start, never inside a UTF-8 sequence.
std::string_view Cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // With max 200 and a two-byte character at bytes 199 and 200, end steps back to 199 and the
  // character is dropped whole.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string SentFolder() {
  const std::string folder = ProgramDataFolder() + "/Sent";
  MakeFolders(folder);
  return folder;
}

std::string SentFileName(std::time_t when, std::string_view subject) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = stamp;
  // Trimmed before it is cut, so leading blanks use up none of the 200 bytes. A blank subject
  // leaves the time alone, as in "20261222-143005.PMR".
  const std::string_view fit = Cut(Trimmed(subject), kMaxSubjectBytes);
  if (!fit.empty()) name += ' ';
  for (const char c : fit) name += Unfit(static_cast<unsigned char>(c)) ? '_' : c;
  return name + ".PMR";
}

std::string StoreSentMessage(const TMessageTexts& texts, std::time_t when, std::string_view messageId) {
  const std::string folder = SentFolder();
  const std::string name = SentFileName(when, texts.Subject);
  // The 4 is the length of ".PMR"; the number has to go in front of the extension, since
  // FindSentCopy skips files with another one.
  const std::string stem = folder + "/" + name.substr(0, name.size() - 4);
  std::string path = stem + ".PMR";
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(path, ec); ++n) path = stem + " (" + std::to_string(n) + ").PMR";
  if (!WriteFileAtomically(path, EncodeSentMessageFile(texts, messageId), 0600))
    throw Exception(FormatText(TrText("SentMessages", "Cannot create file %1: %2"), {path, std::strerror(errno)}));
  return path;
}

std::string FindSentCopy(std::string_view messageId) {
  // Without this, an empty ID would match the first copy stored without one.
  if (messageId.empty()) return {};
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(SentFolder(), ec)) {
    if (entry.path().extension() != ".PMR" || !entry.is_regular_file(ec)) continue;
    try {
      if (SentMessageId(LoadFileString(entry.path().string())) == messageId) return entry.path().string();
    } catch (const Exception&) {
      // A copy that cannot be read holds no Message-ID for us.
    }
  }
  return {};
}
