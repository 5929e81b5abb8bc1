// Mail copies of an article, against a real SMTP server.
#include <gtest/gtest.h>

#include "gateway/MailCopies.h"
#include "tests/kit/SmtpServer.h"

namespace {

const std::string kArticle =
    "Path: not-for-mail\r\n"
    "From: Ann <ann@x.example>\r\n"
    "Newsgroups: alt.test,misc.test\r\n"
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
    "Date: Tue, 22 Dec 2026 10:00:00 +0000\r\n"
    "Message-ID: <abc@x.example>\r\n"
    "Reply-To: Ann <reply@x.example>,\r\n"
    "  Bob <bob@x.example>\r\n"
    "Injection-Date: Tue, 22 Dec 2026 10:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8\r\n"
    "\r\n"
    "first line\r\n"
    ".a line that starts with a dot\r\n";

}  // namespace

TEST(MailCopies, TheMailCarriesTheMailHeadersAndTheBody) {
  EXPECT_EQ(MailCopyOf(kArticle, {"c@y.example", "d@y.example"}),
            "To: c@y.example,\r\n d@y.example\r\n"
            "From: Ann <ann@x.example>\r\n"
            "Newsgroups: alt.test,misc.test\r\n"
            "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
            "Date: Tue, 22 Dec 2026 10:00:00 +0000\r\n"
            "Message-ID: <abc@x.example>\r\n"
            "Reply-To: Ann <reply@x.example>,\r\n"
            "  Bob <bob@x.example>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "\r\n"
            "first line\r\n"
            ".a line that starts with a dot\r\n");
}

TEST(MailCopies, EachAddressGetsOneCopyAndARefusalIsNamed) {
  TSmtpServer smtp;
  ASSERT_GT(smtp.Port(), 0) << "python3-aiosmtpd is needed";
  TSmtpRelay server;
  server.Host = "127.0.0.1";
  server.Port = smtp.Port();
  server.From = "gateway@news.example";
  const std::vector<std::string> to = {"c@y.example", "refused@y.example", "d@y.example"};
  const std::string mail = MailCopyOf(kArticle, to);

  const auto results = SendMailCopies(server, to, mail);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].Error, "");
  EXPECT_NE(results[1].Error.find("550"), std::string::npos) << results[1].Error;
  EXPECT_EQ(results[2].Error, "");

  const auto taken = smtp.Taken();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].From, "gateway@news.example");
  EXPECT_EQ(taken[0].To, std::vector<std::string>{"c@y.example"});
  EXPECT_EQ(taken[1].To, std::vector<std::string>{"d@y.example"});
  // Unchanged on the wire, the leading dot included: the transport's
  // dot-stuffing is undone by the server.
  for (const auto& m : taken) EXPECT_EQ(m.Data, mail);
}

TEST(MailCopies, NoServerListeningIsAnErrorForEveryAddress) {
  TSmtpRelay server;
  server.Host = "127.0.0.1";
  server.Port = 1;  // nothing listens there
  server.From = "gateway@news.example";
  server.TimeoutSeconds = 5;
  const auto results = SendMailCopies(server, {"c@y.example", "d@y.example"}, "To: c@y.example\r\n\r\nx\r\n");
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) EXPECT_FALSE(r.Error.empty()) << r.Address;
}

TEST(MailCopies, ALoginIsNeverSentWithoutTls) {
  TSmtpServer smtp;  // offers no STARTTLS
  ASSERT_GT(smtp.Port(), 0);
  TSmtpRelay server;
  server.Host = "127.0.0.1";
  server.Port = smtp.Port();
  server.From = "gateway@news.example";
  server.User = "gw";
  server.Password = "secret";
  const auto results = SendMailCopies(server, {"c@y.example"}, "To: c@y.example\r\n\r\nx\r\n");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].Error.empty());
  EXPECT_TRUE(smtp.Taken().empty());
}
