#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "transport/NetworkErrors.h"

namespace {

// What RaiseInetError throws for a code: the kind and the message.
struct TRaised {
  bool Inet = false;
  bool OS = false;
  std::string Message;
};

TRaised RaiseFor(std::uint32_t code) {
  SetInetLastError(code);
  TRaised r;
  try {
    RaiseInetError();
  } catch (const EInetError& e) {
    r.Inet = true;
    r.Message = e.Message();
  } catch (const EOSError& e) {
    r.OS = true;
    r.Message = e.Message();
  }
  return r;
}

TEST(NetworkErrors, TableCodesRaiseTheirSentence) {
  const struct {
    std::uint32_t Code;
    const char* Text;
  } cases[] = {
      {12001, "No more handles could be generated at this time"},
      {12002, "The request has timed out"},
      {12007, "The server name could not be resolved"},
      {12029, "The attempt to connect to the server failed"},
      {12030, "The connection with the server has been terminated"},
      {12031, "The connection with the server has been reset"},
      {12032, "ERROR_INTERNET_FORCE_RETRY"},
      {12041, "ERROR_INTERNET_MIXED_SECURITY"},
      {12110, "The requested operation can not be made on the FTP session handle because an operation is already in progres"},
      {12152, "The server response could not be parsed"},
      {12155, "The header could not be added because it already exists"},
      {12037, "The server's security certificate has expired or is not yet valid"},
      {12038, "The server's security certificate is for another name than the server's"},
      {12045, "The server's security certificate was issued by a certificate authority that is not trusted"},
      {12048, "The server redirected the request to an address that is neither http nor https; it was not followed"},
      {12156, "The server redirected the request too many times, probably in a loop"},
      {12160, "The server redirected the form to another site; it was not sent there"},
  };
  for (const auto& c : cases) {
    const TRaised r = RaiseFor(c.Code);
    EXPECT_TRUE(r.Inet) << c.Code;
    EXPECT_EQ(r.Message, c.Text) << c.Code;
  }
}

TEST(NetworkErrors, TableIsCompleteAndHasNoGaps) {
  int rows = 0;
  for (std::uint32_t code = 12000; code < 12200; ++code)
    if (InetErrorText(code)) ++rows;
  // The platform's 51, and the certificate and redirect failures of HTTPS.
  EXPECT_EQ(rows, 60);
  for (std::uint32_t code : {12033u, 12035u, 12039u, 12042u, 12109u, 12139u, 12149u, 12158u})
    EXPECT_EQ(InetErrorText(code), nullptr) << code;
}

TEST(NetworkErrors, OtherCodesRaiseTheGeneralError) {
  const TRaised inRange = RaiseFor(12033);
  EXPECT_TRUE(inRange.OS);
  EXPECT_EQ(inRange.Message, "System Error.  Code: 12033.\n");

  const TRaised outside = RaiseFor(EACCES);
  EXPECT_TRUE(outside.OS);
  std::string description = std::strerror(EACCES);
  EXPECT_EQ(outside.Message, "System Error.  Code: " + std::to_string(EACCES) + ".\n" + description);

  const TRaised zero = RaiseFor(0);
  EXPECT_TRUE(zero.OS);
  EXPECT_EQ(zero.Message, "A system call failed");
}

TEST(NetworkErrors, LastErrorBelongsToTheCallingThread) {
  SetInetLastError(12002);
  std::uint32_t seenThere = 1;
  std::thread([&] {
    seenThere = InetLastError();
    SetInetLastError(12007);
  }).join();
  EXPECT_EQ(seenThere, 0u);
  EXPECT_EQ(InetLastError(), 12002u);
}

TEST(NetworkErrors, CurlResultsMapToTheTable) {
  const struct {
    CURLcode Result;
    long Errno;
    std::uint32_t Code;
  } cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, kInetNameNotResolved},   {CURLE_COULDNT_RESOLVE_PROXY, 0, kInetNameNotResolved},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, kInetCannotConnect}, {CURLE_OPERATION_TIMEDOUT, 0, kInetTimeout},
      {CURLE_RECV_ERROR, ECONNRESET, kInetConnectionReset},    {CURLE_SEND_ERROR, ECONNRESET, kInetConnectionReset},
      {CURLE_SEND_ERROR, EPIPE, kInetConnectionAborted},         {CURLE_GOT_NOTHING, 0, kInetConnectionAborted},
      {CURLE_PARTIAL_FILE, 0, kInetConnectionAborted},           {CURLE_WEIRD_SERVER_REPLY, 0, kInetInvalidServerResponse},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, kInetInvalidServerResponse},   {CURLE_URL_MALFORMAT, 0, kInetInvalidUrl},
      {CURLE_OUT_OF_MEMORY, 0, kInetInternalError},              {CURLE_TOO_MANY_REDIRECTS, 0, kInetRedirectFailed},
      {CURLE_SSL_CONNECT_ERROR, 0, kInetSecureChannelError},
  };
  for (const auto& c : cases) EXPECT_EQ(InetErrorFromCurl(c.Result, c.Errno), c.Code) << c.Result;
  // A certificate failure by what the check found (OpenSSL's codes).
  const struct {
    long Verify;
    std::uint32_t Code;
  } certificates[] = {
      {10, kInetCertDateInvalid}, {9, kInetCertDateInvalid}, {1, kInetCertNameInvalid}, {62, kInetCertNameInvalid},
      {20, kInetInvalidCA},       {18, kInetInvalidCA},      {19, kInetInvalidCA},      {23, kInetInvalidCert},
  };
  for (const auto& c : certificates)
    EXPECT_EQ(InetErrorFromCurl(CURLE_PEER_FAILED_VERIFICATION, 0, c.Verify), c.Code) << c.Verify;
}

}  // namespace
