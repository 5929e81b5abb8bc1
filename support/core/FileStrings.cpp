#include "support/core/FileStrings.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/core/Exceptions.h"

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
  if (!stream) throw EWriteError("Stream write error");
}

std::string LoadFileString(const std::string& fileName) {
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(fileName, ec)) in.open(fileName, std::ios::binary);
  if (!in.is_open()) throw EFOpenError("Cannot open file " + fileName);
  return ReadStreamString(in, -1);
}

void SaveFileString(const std::string& fileName, const std::string& text) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) throw EFCreateError("Cannot create file " + fileName);
  WriteStreamString(out, text);
  // Buffered bytes that cannot be stored only show up here.
  out.flush();
  out.close();
  if (out.fail()) throw EWriteError("Stream write error");
}
