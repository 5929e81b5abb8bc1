#pragma once
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class QDateTime;

// The full path of the running program file.
std::string ProgramFileName();
// The folder that holds the running program file.
std::string ProgramFolder();
// The log that belongs to a program file: its extension replaced by ".LOG".
std::string LogFileNameFor(const std::string& programFileName);
// Where the program keeps its log: next to the program file when the user may
// keep files there (a build tree, a portable copy), else in
// $XDG_STATE_HOME/Pellomar (created 0700 when missing).
std::string DefaultLogFileName(const std::string& programFileName = ProgramFileName());

// The local date and time as the user's locale writes them: short date, a
// blank and the long time; the time is left out at exactly midnight.
std::string DateTimeToStr(const QDateTime& when);

// "Exception <class> in module <module> at <address>.\n<message>[.]", at most 4095 characters.
std::string ExceptionErrorMessage(const std::exception& e);

// The program's log: appended to, never truncated; every operation swallows
// its own failures, so it is safe inside failure handlers.
class TLogFile {
public:
  explicit TLogFile(std::string fileName, std::string programFileName = ProgramFileName());
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // One record, after the run's header line if this is the first.
  void LogException(const std::exception& e) noexcept;
  // One line: the format with each "%s" replaced by the next argument ("%%" is "%").
  void LogLine(std::string_view format, std::initializer_list<std::string_view> args) noexcept;
  // Nest; the file is open while the count is above zero. OpenLog throws when
  // the file cannot be opened, and the count then stays as it was.
  void OpenLog();
  void CloseLog();
  void WriteHeader() noexcept;

  const std::string& FileName() const { return FFileName; }
  int OpenCount() const { return FOpenCount; }
  bool HeaderWritten() const { return FHeaderWritten; }

private:
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void Write(std::string_view text);

  std::unique_ptr<std::FILE, TCloser> FFile;
  std::string FFileName;
  std::string FProgramFileName;
  int FOpenCount = 0;
  bool FHeaderWritten = false;
};

// The single log of the program, at DefaultLogFileName().
TLogFile& LogFile();
