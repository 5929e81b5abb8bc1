#pragma once
#include <string>
#include <vector>

#include "support/core/Exceptions.h"
#include "gateway/Gateway.h"

class ECommandLine : public Exception {
public:
  using Exception::Exception;
};

// How long a stop waits for the requests in progress.
inline constexpr int kStopGraceSeconds = 5;

struct TCommandLine {
  std::string ListenHost = "127.0.0.1";
  int ListenPort = 8119;
  bool Help = false;
  bool Version = false;
  TGatewayOptions Options;
};

// Reads the arguments (without the program name); the news server's login
// comes from CORVALEN_NNTP_USER and CORVALEN_NNTP_PASS. Throws ECommandLine
// with a one-line reason.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();

// "host:port", "[v6]:port"; throws ECommandLine.
void ParseHostPort(const std::string& text, const std::string& option, std::string& host, int& port);
