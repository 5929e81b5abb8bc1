#pragma once
// The posting gateway's executable as a child process on a free loopback port.
#include <regex>
#include <string>
#include <vector>

#include "tests/kit/ChildProcess.h"

// Its first output line names the port; 0 when it did not start.
class TGatewayProcess {
public:
  TGatewayProcess(const std::string& program, std::vector<std::string> args) : FChild(program, std::move(args)) {
    std::smatch m;
    if (std::regex_search(FChild.FirstLine(), m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+)/")))
      FPort = std::stoi(m[1]);
  }
  int Port() const { return FPort; }

private:
  TChildProcess FChild;
  int FPort = 0;
};
