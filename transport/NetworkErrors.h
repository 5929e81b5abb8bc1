#pragma once
#include <cstdint>
#include <string>

#include "support/core/Exceptions.h"

// Failures of the network layer; the message is the whole payload.
class EInetError : public Exception {
public:
  using Exception::Exception;
};

// The codes the network layer itself raises.
constexpr std::uint32_t kInetOutOfHandles = 12001;
constexpr std::uint32_t kInetTimeout = 12002;
constexpr std::uint32_t kInetInternalError = 12004;
constexpr std::uint32_t kInetInvalidUrl = 12005;
constexpr std::uint32_t kInetNameNotResolved = 12007;
constexpr std::uint32_t kInetBadOptionValue = 12009;
constexpr std::uint32_t kInetOperationCancelled = 12017;
constexpr std::uint32_t kInetNotProxyRequest = 12020;
constexpr std::uint32_t kInetRequestPending = 12026;
constexpr std::uint32_t kInetCannotConnect = 12029;
constexpr std::uint32_t kInetConnectionAborted = 12030;
constexpr std::uint32_t kInetConnectionReset = 12031;
constexpr std::uint32_t kInetInvalidServerResponse = 12152;
constexpr std::uint32_t kInetCertDateInvalid = 12037;
constexpr std::uint32_t kInetCertNameInvalid = 12038;
constexpr std::uint32_t kInetHttpsToHttpRedirect = 12040;
constexpr std::uint32_t kInetInvalidCA = 12045;
constexpr std::uint32_t kInetRedirectSchemeChange = 12048;
constexpr std::uint32_t kInetRedirectFailed = 12156;
constexpr std::uint32_t kInetSecureChannelError = 12157;
constexpr std::uint32_t kInetNotRedirected = 12160;
constexpr std::uint32_t kInetInvalidCert = 12169;

// The calling thread's last error code of the network layer (0 when none).
std::uint32_t InetLastError();
void SetInetLastError(std::uint32_t code);

// The table's sentence for a code, or nullptr for a code without one.
const char* InetErrorText(std::uint32_t code);

// Raises EInetError for a code in the table, the general system error
// (EOSError) for any other code. Reads the calling thread's last error code.
[[noreturn]] void RaiseInetError();

// A proxy that could not be reached or resolved, named (without any login it
// carries): "The proxy server X could not be reached".
std::string ProxyUnreachableText(const std::string& proxy);

// libcurl's result of a failed transfer as one of the table's codes. osErrno is
// the socket error libcurl saw (CURLINFO_OS_ERRNO), which tells a reset from a
// connection that was merely closed; verifyResult is the certificate check's
// (CURLINFO_SSL_VERIFYRESULT), which tells the kinds of certificate failure.
std::uint32_t InetErrorFromCurl(int curlCode, long osErrno, long verifyResult = 0);
