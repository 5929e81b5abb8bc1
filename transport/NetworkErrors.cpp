#include "transport/NetworkErrors.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

#include "support/core/Texts.h"

namespace {

thread_local std::uint32_t gLastError = 0;

struct TErrorRow {
  std::uint32_t Code;
  const char* Text;
};

constexpr TErrorRow kErrorTable[] = {
    {12001, TEXT_NOOP("NetworkErrors", "No more handles could be generated at this time")},
    {12002, TEXT_NOOP("NetworkErrors", "The request has timed out")},
    {12003, TEXT_NOOP("NetworkErrors", "An extended error was returned from the server")},
    {12004, TEXT_NOOP("NetworkErrors", "An internal error has occurred")},
    {12005, TEXT_NOOP("NetworkErrors", "The URL is invalid")},
    {12006, TEXT_NOOP("NetworkErrors", "The URL scheme could not be recognized, or is not supported")},
    {12007, TEXT_NOOP("NetworkErrors", "The server name could not be resolved")},
    {12008, TEXT_NOOP("NetworkErrors", "The requested protocol could not be located")},
    {12009, TEXT_NOOP("NetworkErrors", "A request to InternetQueryOption or InternetSetOption specified an invalid option value")},
    {12010, TEXT_NOOP("NetworkErrors", "The length of an option supplied to InternetQueryOption or InternetSetOption is incorrect for the type of option specified")},
    {12011, TEXT_NOOP("NetworkErrors", "The request option can not be set, only queried")},
    {12012, TEXT_NOOP("NetworkErrors", "The Win32 Internet support is being shutdown or unloaded")},
    {12013, TEXT_NOOP("NetworkErrors", "The request to connect and login to an FTP server could not be completed because the supplied user name is incorrect")},
    {12014, TEXT_NOOP("NetworkErrors", "The request to connect and login to an FTP server could not be completed because the supplied password is incorrect")},
    {12015, TEXT_NOOP("NetworkErrors", "The request to connect to and login to an FTP server failed")},
    {12016, TEXT_NOOP("NetworkErrors", "The requested operation is invalid")},
    {12017, TEXT_NOOP("NetworkErrors", "The operation was canceled, usually because the handle on which the request was operating was closed before the operation completed")},
    {12018, TEXT_NOOP("NetworkErrors", "The type of handle supplied is incorrect for this operation")},
    {12019, TEXT_NOOP("NetworkErrors", "The requested operation can not be carried out because the handle supplied is not in the correct state")},
    {12020, TEXT_NOOP("NetworkErrors", "The request can not be made via a proxy")},
    {12021, TEXT_NOOP("NetworkErrors", "A required registry value could not be located")},
    {12022, TEXT_NOOP("NetworkErrors", "A required registry value was located but is an incorrect type or has an invalid value")},
    {12023, TEXT_NOOP("NetworkErrors", "Direct network access cannot be made at this time")},
    {12024, TEXT_NOOP("NetworkErrors", "An asynchronous request could not be made because a zero context value was supplied")},
    {12025, TEXT_NOOP("NetworkErrors", "An asynchronous request could not be made because a callback function has not been set")},
    {12026, TEXT_NOOP("NetworkErrors", "The required operation could not be completed because one or more requests are pending")},
    {12027, TEXT_NOOP("NetworkErrors", "The format of the request is invalid")},
    {12028, TEXT_NOOP("NetworkErrors", "The requested item could not be located")},
    {12029, TEXT_NOOP("NetworkErrors", "The attempt to connect to the server failed")},
    {12030, TEXT_NOOP("NetworkErrors", "The connection with the server has been terminated")},
    {12031, TEXT_NOOP("NetworkErrors", "The connection with the server has been reset")},
    {12032, TEXT_NOOP("NetworkErrors", "ERROR_INTERNET_FORCE_RETRY")},
    {12036, TEXT_NOOP("NetworkErrors", "The request failed because the handle already exists")},
    {12037, TEXT_NOOP("NetworkErrors", "The server's security certificate has expired or is not yet valid")},
    {12038, TEXT_NOOP("NetworkErrors", "The server's security certificate is for another name than the server's")},
    {12040, TEXT_NOOP("NetworkErrors", "The server redirected the request from a secure connection to one that is not; it was not followed")},
    {12041, TEXT_NOOP("NetworkErrors", "ERROR_INTERNET_MIXED_SECURITY")},
    {12045, TEXT_NOOP("NetworkErrors", "The server's security certificate was issued by a certificate authority that is not trusted")},
    {12048, TEXT_NOOP("NetworkErrors", "The server redirected the request to an address that is neither http nor https; it was not followed")},
    {12110, TEXT_NOOP("NetworkErrors", "The requested operation can not be made on the FTP session handle because an operation is already in progres")},
    {12111, TEXT_NOOP("NetworkErrors", "The FTP operation was not completed because the session was aborted")},
    {12130, TEXT_NOOP("NetworkErrors", "An error was detected whilst parsing data returned from the gopher server")},
    {12131, TEXT_NOOP("NetworkErrors", "The request must be made for a file locator")},
    {12132, TEXT_NOOP("NetworkErrors", "An error was detected while receiving data from the gopher server")},
    {12133, TEXT_NOOP("NetworkErrors", "The end of the data has been reached")},
    {12134, TEXT_NOOP("NetworkErrors", "The supplied locator is not valid")},
    {12135, TEXT_NOOP("NetworkErrors", "The type of the locator is not correct for this operation")},
    {12136, TEXT_NOOP("NetworkErrors", "The requested operation can only be made against a Gopher+ server, or with a locator that specifies a Gopher+ operation")},
    {12137, TEXT_NOOP("NetworkErrors", "The requested attribute could not be located")},
    {12138, TEXT_NOOP("NetworkErrors", "The locator type is unknown")},
    {12150, TEXT_NOOP("NetworkErrors", "The requested header could not be located")},
    {12151, TEXT_NOOP("NetworkErrors", "The server did not return any headers")},
    {12152, TEXT_NOOP("NetworkErrors", "The server response could not be parsed")},
    {12153, TEXT_NOOP("NetworkErrors", "The supplied header is invalid")},
    {12154, TEXT_NOOP("NetworkErrors", "The request made to HttpQueryInfo is invalid")},
    {12155, TEXT_NOOP("NetworkErrors", "The header could not be added because it already exists")},
    {12156, TEXT_NOOP("NetworkErrors", "The server redirected the request too many times, probably in a loop")},
    {12157, TEXT_NOOP("NetworkErrors", "A secure connection to the server could not be established")},
    {12160, TEXT_NOOP("NetworkErrors", "The server redirected the form to another site; it was not sent there")},
    {12169, TEXT_NOOP("NetworkErrors", "The server's security certificate is invalid")},
};

// The system's description of a code, without trailing blanks, breaks and
// full stops; empty where the system has none.
std::string SystemDescription(std::uint32_t code) {
  char buf[256] = {};
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  std::string s = text ? text : "";
  if (s.rfind("Unknown error", 0) == 0) return {};
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '.')) s.pop_back();
  return s;
}

}  // namespace

std::uint32_t InetLastError() { return gLastError; }
void SetInetLastError(std::uint32_t code) { gLastError = code; }

const char* InetErrorText(std::uint32_t code) {
  for (const auto& row : kErrorTable)
    if (row.Code == code) return row.Text;
  return nullptr;
}

void RaiseInetError() {
  const std::uint32_t code = gLastError;
  if (const char* text = InetErrorText(code)) throw EInetError(TrText("NetworkErrors", text));
  if (code == 0) throw EOSError(TrText("NetworkErrors", "A system call failed"));
  throw EOSError(FormatText(TrText("NetworkErrors", "System Error.  Code: %1.\n%2"), {std::to_string(code), SystemDescription(code)}));
}

std::string ProxyUnreachableText(const std::string& proxy) {
  std::string shown = proxy;
  // "scheme://user:password@host:port": the login is nobody's business.
  const auto scheme = shown.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  if (const auto at = shown.rfind('@'); at != std::string::npos && at >= hostStart) shown.erase(hostStart, at + 1 - hostStart);
  return FormatText(TrText("NetworkErrors", "The proxy server %1 could not be reached"), {shown});
}

namespace {

// OpenSSL's verification results (X509_V_ERR_*), as libcurl reports them.
constexpr long kX509Ok = 0;
constexpr long kX509Unspecified = 1;
constexpr long kX509UnableToGetIssuerCert = 2;
constexpr long kX509CertNotYetValid = 9;
constexpr long kX509CertHasExpired = 10;
constexpr long kX509DepthZeroSelfSigned = 18;
constexpr long kX509SelfSignedInChain = 19;
constexpr long kX509UnableToGetIssuerLocally = 20;
constexpr long kX509UnableToVerifyLeaf = 21;
constexpr long kX509CertUntrusted = 27;
constexpr long kX509HostnameMismatch = 62;
constexpr long kX509IpMismatch = 64;

std::uint32_t CertificateFailure(long verifyResult) {
  switch (verifyResult) {
    case kX509CertNotYetValid:
    case kX509CertHasExpired:
      return kInetCertDateInvalid;
    // The chain was good, so libcurl's own check of the name failed (it
    // reports that as unspecified).
    case kX509Ok:
    case kX509Unspecified:
    case kX509HostnameMismatch:
    case kX509IpMismatch:
      return kInetCertNameInvalid;
    case kX509UnableToGetIssuerCert:
    case kX509DepthZeroSelfSigned:
    case kX509SelfSignedInChain:
    case kX509UnableToGetIssuerLocally:
    case kX509UnableToVerifyLeaf:
    case kX509CertUntrusted:
      return kInetInvalidCA;
    default:
      return kInetInvalidCert;
  }
}

}  // namespace

std::uint32_t InetErrorFromCurl(int curlCode, long osErrno, long verifyResult) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateFailure(verifyResult);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
      return kInetSecureChannelError;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kInetNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kInetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kInetTimeout;
    case CURLE_URL_MALFORMAT:
      return kInetInvalidUrl;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return osErrno == ECONNRESET ? kInetConnectionReset : kInetConnectionAborted;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND:
      return kInetConnectionAborted;
    // Without a scheme of our choosing, an unsupported protocol is a reply
    // that is not HTTP (libcurl refuses HTTP/0.9 this way).
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kInetInvalidServerResponse;
    case CURLE_TOO_MANY_REDIRECTS:  // a redirect loop
      return kInetRedirectFailed;
    case CURLE_PROXY:
      return kInetNotProxyRequest;
    case CURLE_ABORTED_BY_CALLBACK:
      return kInetOperationCancelled;
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
      return kInetBadOptionValue;
    case CURLE_AGAIN:
    case CURLE_RECURSIVE_API_CALL:
      return kInetRequestPending;
    default:
      return kInetInternalError;
  }
}
