#include "support/LogFile.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <typeinfo>

#include "support/core/Exceptions.h"
#include "support/core/XdgFolders.h"
#include "support/QtText.h"
#include "support/ThrowSite.h"

namespace {

constexpr std::size_t MaxReport = 4095;

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string Demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

class TLogFailure : public Exception {
public:
  using Exception::Exception;
};

}  // namespace

std::string ProgramFileName() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string ProgramFolder() { return std::filesystem::path(ProgramFileName()).parent_path().string(); }

std::string DefaultLogFileName(const std::string& programFileName) {
  const std::string beside = LogFileNameFor(programFileName);
  const std::filesystem::path folder = std::filesystem::path(beside).parent_path();
  if (IsUsersWritableFolder(folder.string())) return beside;
  // The program's one state folder, shared with its recovery copies.
  const std::string state = XdgStateHome() + "/Pellomar";
  MakeFolders(state);
  return state + "/" + std::filesystem::path(beside).filename().string();
}

std::string LogFileNameFor(const std::string& programFileName) {
  std::filesystem::path p(programFileName);
  const std::string name = p.filename().string();
  const auto dot = name.rfind('.');
  p.replace_filename((dot == std::string::npos ? name : name.substr(0, dot)) + ".LOG");
  return p.string();
}

std::string DateTimeToStr(const QDateTime& when) {
  const QLocale locale = QLocale::system();
  std::string text = FromQ(locale.toString(when.date(), QLocale::ShortFormat));
  if (when.time() != QTime(0, 0)) {
    // Qt's long time names the zone; the user's long time format does not.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
    text += ' ' + FromQ(locale.toString(when.time(), format.trimmed()));
  }
  return text;
}

std::string ExceptionErrorMessage(const std::exception& e) {
  const void* address = ThrowAddress(dynamic_cast<const void*>(&e));
  std::string module = BaseName(ProgramFileName());
  auto offset = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  if (address && dladdr(address, &info) && info.dli_fname) {
    if (*info.dli_fname) module = BaseName(info.dli_fname);
    offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "%08" PRIXPTR, offset);

  const auto* own = dynamic_cast<const Exception*>(&e);
  const std::string message = own ? own->Message() : std::string(e.what());
  std::string text = "Exception " + Demangled(typeid(e)) + " in module " + module + " at " + hex + ".\n" + message;
  if (!message.empty() && message.back() != '.') text += '.';
  if (text.size() > MaxReport) text.resize(MaxReport);
  return text;
}

TLogFile::TLogFile(std::string fileName, std::string programFileName)
    : FFileName(std::move(fileName)), FProgramFileName(std::move(programFileName)) {}

TLogFile::~TLogFile() {
  try {
    CloseLog();
  } catch (...) {
  }
}

void TLogFile::OpenLog() {
  if (FOpenCount == 0) {
    // Appends to an existing log, creates a missing one.
    FFile.reset(std::fopen(FFileName.c_str(), "ab"));
    if (!FFile) throw TLogFailure("Cannot open log " + FFileName);
  }
  ++FOpenCount;
  if (!FHeaderWritten) {
    // Set first: a failed header is not retried, and the nested open inside
    // WriteHeader does not write it again.
    FHeaderWritten = true;
    WriteHeader();
  }
}

void TLogFile::CloseLog() {
  if (FOpenCount <= 0) return;
  if (--FOpenCount == 0) {
    std::FILE* f = FFile.release();
    if (f && std::fclose(f) != 0) throw TLogFailure("Cannot close log " + FFileName);
  }
}

void TLogFile::Write(std::string_view text) {
  if (!FFile || std::fwrite(text.data(), 1, text.size(), FFile.get()) != text.size())
    throw TLogFailure("Cannot write log " + FFileName);
}

void TLogFile::WriteHeader() noexcept {
  try {
    OpenLog();
    try {
      Write("*** Log for " + FProgramFileName + " started " + DateTimeToStr(QDateTime::currentDateTime()) + "\r\n");
    } catch (...) {
    }
    CloseLog();
  } catch (...) {
  }
}

void TLogFile::LogLine(std::string_view format, std::initializer_list<std::string_view> args) noexcept {
  try {
    std::string line;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
      if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
        if (arg != args.end()) line += *arg++;
        ++i;
      } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
        line += '%';
        ++i;
      } else {
        line += format[i];
      }
    }
    line += "\r\n";
    OpenLog();
    try {
      Write(line);
    } catch (...) {
    }
    CloseLog();
  } catch (...) {
  }
}

void TLogFile::LogException(const std::exception& e) noexcept {
  try {
    const std::string report = ExceptionErrorMessage(e);
    OpenLog();
    try {
      LogLine("[!] Exception occured %s\r%s", {DateTimeToStr(QDateTime::currentDateTime()), report});
    } catch (...) {
    }
    CloseLog();
  } catch (...) {
  }
}

TLogFile& LogFile() {
  static TLogFile log(DefaultLogFileName());
  return log;
}
