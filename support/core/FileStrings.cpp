#include "support/core/FileStrings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/core/AtomicFile.h"
#include "support/core/Exceptions.h"
#include "support/core/Fd.h"
#include "support/core/Texts.h"

namespace {

std::string ReadBytes(std::istream& stream, std::int64_t count) {
  if (count < 0) return {};
  std::string result(static_cast<std::size_t>(count), '\0');
  stream.read(result.data(), count);
  result.resize(static_cast<std::size_t>(stream.gcount()));
  // Reaching the end early is a short read, not a broken stream.
  if (stream.eof() && !stream.bad()) stream.clear();
  return result;
}

// The permissions a program's new file gets: 0666 less the umask.
mode_t NewFileMode() {
  // The umask can only be read by setting it; /proc shows it without a change.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 0644;
}

}  // namespace

std::string ReadStreamString(std::istream& stream, std::int32_t count) {
  if (count != -1) return ReadBytes(stream, count);
  const auto pos = stream.tellg();
  if (pos < 0) return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  stream.seekg(0, std::ios::end);
  const auto end = stream.tellg();
  stream.seekg(pos);
  return ReadBytes(stream, static_cast<std::int64_t>(end - pos));
}

void WriteStreamString(std::ostream& stream, const std::string& text) {
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!stream) throw EWriteError(TrText("FileStrings", "Stream write error"));
}

std::string LoadFileString(const std::string& fileName) {
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(fileName, ec)) in.open(fileName, std::ios::binary);
  if (!in.is_open()) throw EFOpenError(FormatText(TrText("FileStrings", "Cannot open file %1"), {fileName}));
  return ReadStreamString(in, -1);
}

std::string LoadRegularFileString(const std::string& fileName, std::uint64_t maxBytes) {
  // Non-blocking, so that opening a FIFO with no writer returns at once.
  const TFd fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  const auto cannotOpen = [&] { return EFOpenError(FormatText(TrText("FileStrings", "Cannot open file %1"), {fileName})); };
  if (!fd) throw cannotOpen();
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) throw cannotOpen();
  if (!S_ISREG(st.st_mode))
    throw EFileRefused(FormatText(TrText("FileStrings", "\"%1\" is not a regular file"), {fileName}));
  const auto tooLarge = [&] {
    return EFileRefused(
        FormatText(TrText("FileStrings", "\"%1\" is larger than %2 MB"), {fileName, std::to_string(maxBytes >> 20)}));
  };
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) throw tooLarge();
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw cannotOpen();
    if (n == 0) break;
    // It may have grown since.
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) throw tooLarge();
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

void SaveFileString(const std::string& fileName, const std::string& text) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) throw EFCreateError(FormatText(TrText("FileStrings", "Cannot create file %1"), {fileName}));
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered bytes that cannot be stored only show up here.
  out.flush();
  const int lost = errno;
  out.close();
  if (out.fail())
    throw EWriteError(FormatText(TrText("FileStrings", "Cannot write file %1: %2"), {fileName, std::strerror(lost ? lost : EIO)}));
}

void ReplaceFileString(const std::string& fileName, const std::string& text) {
  std::error_code ec;
  std::string target = fileName;
  if (std::filesystem::is_symlink(fileName, ec)) target = std::filesystem::weakly_canonical(fileName, ec).string();
  if (ec) target = fileName;
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  const mode_t mode = existed ? (st.st_mode & 07777) : NewFileMode();
  TAtomicStep failed = TAtomicStep::None;
  if (WriteFileAtomically(target, text, mode, &failed)) return;
  if (failed == TAtomicStep::Create) throw EFCreateError(FormatText(TrText("FileStrings", "Cannot create file %1"), {fileName}));
  std::string message = FormatText(TrText("FileStrings", "Cannot write file %1: %2"), {fileName, std::strerror(errno)});
  if (existed) message += TrText("FileStrings", ". The previous file is unchanged");
  throw EWriteError(message);
}
