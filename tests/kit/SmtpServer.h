#pragma once
// A real SMTP server (Debian's python3-aiosmtpd, tests/kit/smtp-server.py)
// on a free loopback port; what it takes is read back from its folder.
// Addresses whose local part starts with "refused" are refused with 550.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/ChildProcess.h"
#include "tests/kit/TempDir.h"

#ifndef SMTP_SERVER_SCRIPT
#error "SMTP_SERVER_SCRIPT names tests/kit/smtp-server.py"
#endif

struct TMailTaken {
  std::string From;
  std::vector<std::string> To;
  std::string Data;
};

class TSmtpServer {
public:
  TSmtpServer() : FChild("/usr/bin/python3", {SMTP_SERVER_SCRIPT, FDir.Path()}) {
    const std::string& line = FChild.FirstLine();
    if (line.rfind("listening on ", 0) == 0) FPort = std::stoi(line.substr(13));
  }
  int Port() const { return FPort; }

  // Every message taken so far, in order.
  std::vector<TMailTaken> Taken() const {
    std::vector<TMailTaken> out;
    for (int n = 1;; ++n) {
      const std::string base = FDir.Path() + "/" + std::to_string(n);
      if (!std::filesystem::exists(base + ".eml")) return out;
      TMailTaken m;
      std::ifstream env(base + ".env");
      std::getline(env, m.From);
      for (std::string r; std::getline(env, r);) m.To.push_back(r);
      std::ostringstream data;
      data << std::ifstream(base + ".eml", std::ios::binary).rdbuf();
      m.Data = data.str();
      out.push_back(std::move(m));
    }
  }

private:
  TTempDir FDir;
  TChildProcess FChild;
  int FPort = 0;
};
