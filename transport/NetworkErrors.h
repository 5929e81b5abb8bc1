#pragma once
#include <cstdint>
#include <string>

#include "support/core/Exceptions.h"

// Failures of the network layer; the message is the whole payload.
class EInetError : public Exception {
public:
  using Exception::Exception;
};

// The calling thread's last error code of the network layer (0 when none).
std::uint32_t InetLastError();
void SetInetLastError(std::uint32_t code);

// The table's sentence for a code, or nullptr for a code without one.
const char* InetErrorText(std::uint32_t code);

// Raises EInetError for a code in the table, the general system error
// (EOSError) for any other code. Reads the calling thread's last error code.
[[noreturn]] void RaiseInetError();

// libcurl's result of a failed transfer as one of the table's codes. osErrno is
// the socket error libcurl saw (CURLINFO_OS_ERRNO), which tells a reset from a
// connection that was merely closed.
std::uint32_t InetErrorFromCurl(int curlCode, long osErrno);
