#pragma once
#include <string>
#include <string_view>
#include <vector>

// Mail copies of a posted article to its CC addresses, through an SMTP
// server (libcurl's SMTP client).

struct TSmtpRelay {
  std::string Host;  // empty: no server, no copies
  int Port = 25;
  std::string From;  // the envelope sender
  std::string User;  // a login is sent only over TLS
  std::string Password;
  long TimeoutSeconds = 30;  // for each copy
  // For all copies together: the composer waits 120 s for the page, and the
  // news server may have taken 90 s of them.
  long TotalSeconds = 25;
};

// One address and what became of its copy; Error is empty when the server took it.
struct TMailCopyResult {
  std::string Address;
  std::string Error;
};

inline constexpr std::size_t MaxCopyAddresses = 10;

// The mail form of an article (CR LF lines, no dot-stuffing): "To:" the
// addresses, then the article's headers that mean something in mail, with
// its Newsgroups line saying where it was posted, then the body.
std::string MailCopyOf(std::string_view article, const std::vector<std::string>& to);

// Sends message to each address in a transaction of its own, so a refused
// address is named and the others still get theirs. STARTTLS is used when
// the server offers it, and required when there is a login. Addresses left
// when TotalSeconds have passed are not tried, and say so.
std::vector<TMailCopyResult> SendMailCopies(const TSmtpRelay& server, const std::vector<std::string>& to,
                                            std::string_view message);
