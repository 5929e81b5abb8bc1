#pragma once
#include <exception>
#include <string>
#include <utility>

// Base of every failure the program raises: a message and nothing else.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// A stop asked for by the user; never shown.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
  explicit EAbort(std::string message) : Exception(std::move(message)) {}
};

// A failed system call.
class EOSError : public Exception {
public:
  using Exception::Exception;
};

// File stream failures ("Cannot open file %s", "Stream write error").
class EFOpenError : public Exception {
public:
  using Exception::Exception;
};
// A file refused for what it is, before it was read.
class EFileRefused : public Exception {
public:
  using Exception::Exception;
};
class EFCreateError : public Exception {
public:
  using Exception::Exception;
};
class EWriteError : public Exception {
public:
  using Exception::Exception;
};

// A failed conversion ("'%s' is not a valid integer value").
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A failed type cast ("Invalid class typecast").
class EInvalidCast : public Exception {
public:
  EInvalidCast() : Exception("Invalid class typecast") {}
};
