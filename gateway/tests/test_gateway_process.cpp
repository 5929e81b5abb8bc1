// The executable: its command line, and its spool under load and when killed.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "gateway/CommandLine.h"
#include "gateway/Gateway.h"
#include "gateway/Registrations.h"
#include "gateway/tests/TestSupport.h"
#include "support/core/Fd.h"

namespace fs = std::filesystem;

namespace {
// The gateway as a child process; its first output line names the port.
class TGatewayProcess {
public:
  // Makes one pipe for each output stream, forks, and runs the executable with its stdout and
  // stderr on the write ends. If a pipe cannot be made, FPid and both descriptors stay -1, so
  // Port() gives 0 and Kill() returns at once.
  explicit TGatewayProcess(std::vector<std::string> args) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a crashed test
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      // execv wants a null-terminated array with the program itself first. The pointers go into
      // args, which is held by value and so is still there in the child.
      std::vector<char*> argv{const_cast<char*>(GATEWAY_EXECUTABLE)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(GATEWAY_EXECUTABLE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its write ends by now. With one still open here, ReadAll would never
    // see end of file, even after the child is gone.
    FOut = out[0];
    FErr = err[0];
  }
  // A test that stops early at an ASSERT still leaves no gateway behind. After Wait or Kill the
  // call does nothing, as FPid is -1 by then.
  ~TGatewayProcess() {
    Kill(SIGKILL);
    if (FOut >= 0) ::close(FOut);
    if (FErr >= 0) ::close(FErr);
  }
  // Reads until end of file, which comes when the child has closed its end, normally by exiting.
  // On a gateway that keeps running it blocks.
  static std::string ReadAll(int fd) {
    std::string s;
    char b[4096];
    ssize_t n;
    while ((n = ::read(fd, b, sizeof b)) > 0) s.append(b, static_cast<std::size_t>(n));
    return s;
  }
  // One byte at a time, so that nothing after the newline is taken from the pipe and Wait can
  // still collect the rest. If the child exits first, whatever came is returned.
  std::string FirstLine() {
    std::string s;
    char c;
    while (::read(FOut, &c, 1) == 1 && c != '\n') s += c;
    return s;
  }
  int Port() {
    std::smatch m;
    const std::string l = FirstLine();
    return std::regex_search(l, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+)/")) ? std::stoi(m[1]) : 0;
  }
  // Exit status after it ended by itself, with everything it wrote.
  int Wait(std::string* out = nullptr, std::string* err = nullptr) {
    // The streams are read before waitpid, since a child stuck writing to a full pipe would never
    // exit. A stream whose pointer is null is not read.
    if (out) *out = ReadAll(FOut);
    if (err) *err = ReadAll(FErr);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    // The process is reaped and its number may be given to another one, so the destructor must not
    // signal it.
    FPid = -1;
    // -1 stands for an end by a signal, so a crash cannot pass for exit status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Only sends the signal; the child still has to be collected with Wait. Call it before Wait or
  // Kill, which set FPid to -1, a value that kill() does not take as a single process.
  void Signal(int sig) const { ::kill(FPid, sig); }
  // Returns only when the process is gone and reaped, so the caller may then look at the spool or
  // start another gateway on it.
  void Kill(int sig) {
    if (FPid <= 0) return;
    ::kill(FPid, sig);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

private:
  pid_t FPid = -1;
  int FOut = -1, FErr = -1;
};

// The contents of the .msg files directly in the folder, in no particular order. It does not go
// down into tmp/, so half-written articles there are not counted. Binary mode keeps the bytes as
// they are on disk.
std::vector<std::string> SpoolFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".msg") {
      std::ifstream in(e.path(), std::ios::binary);
      out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  return out;
}

TEST(GatewayCommandLine, BadOptionsAreOneLineAndExitStatus2) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"--listen"}, {"--listen", "localhost"}, {"--listen", "127.0.0.1:99999"},
        {"--nntp", "news.example:x"}, {"--spool="}, {"extra"}, {"--no-registration=yes"}, {"--starttls"},
        {"--nntp", "nntps://news.example", "--starttls"}, {"--nntp-ca", "/no/such/file"}, {"--domain", "no_domain"},
        {"--domain", "a..b"}, {"--max-article-size", "12"}, {"--max-article-size", "-5"},
        {"--smtp", "mail.example:25"}, {"--smtp-from", "news@example.org"},
        {"--smtp", "mail.example:25", "--smtp-from", "News <news@example.org>"},
        {"--max-posts-per-hour", "x"}, {"--max-posts-per-day=-1"}, {"--max-signups-per-hour", "1000001"},
        {"--max-connections-per-address", "0"}}) {
    TGatewayProcess p(args);
    std::string out, err;
    // The constructor's child exits with 127 if the program cannot be run at all, so a missing
    // executable does not pass for a refused option.
    EXPECT_EQ(p.Wait(&out, &err), 2) << args[0];
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("corvalen-gateway: ", 0), 0u) << err;
  }
}

TEST(GatewayCommandLine, HelpDescribesEveryOption) {
  TGatewayProcess p({"--help"});
  std::string out;
  EXPECT_EQ(p.Wait(&out), 0);
  for (const char* word : {"--listen", "127.0.0.1:8119", "--spool", "--nntp", "CORVALEN_NNTP_USER", "CORVALEN_NNTP_PASS",
                           "nntps://", "--starttls", "--nntp-ca", "--allow-plain-auth", "--domain",
                           "--max-article-size", "--smtp", "--smtp-from", "CORVALEN_SMTP_USER", "CORVALEN_SMTP_PASS",
                           "--max-posts-per-hour", "--max-posts-per-day", "--max-signups-per-hour",
                           "--max-connections-per-address", "--no-registration", "--help", "SIGTERM", "SIGHUP"})
    EXPECT_NE(out.find(word), std::string::npos) << word;
}

// ParseCommandLine runs inside the test process here, so setenv reaches it directly. The variables
// are removed again because later tests and the gateways they start would inherit them.
TEST(GatewayCommandLine, TheNewsServerLoginComesOnlyFromTheEnvironment) {
  ::setenv("CORVALEN_NNTP_USER", "reader", 1);
  ::setenv("CORVALEN_NNTP_PASS", "pw", 1);
  // The login goes only over TLS, unless plain is asked for.
  EXPECT_THROW(ParseCommandLine({"--nntp", "news.example:1119"}), ECommandLine);
  // The brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:0"
  // becomes host "::1" and port 0.
  TCommandLine cl = ParseCommandLine({"--nntp", "news.example:1119", "--allow-plain-auth", "--listen=[::1]:0"});
  ASSERT_TRUE(cl.Options.Nntp);
  EXPECT_EQ(cl.Options.Nntp->Host, "news.example");
  EXPECT_EQ(cl.Options.Nntp->Port, 1119);
  EXPECT_EQ(cl.Options.Nntp->User, "reader");
  EXPECT_EQ(cl.Options.Nntp->Pass, "pw");
  EXPECT_EQ(cl.ListenHost, "::1");
  EXPECT_EQ(cl.ListenPort, 0);
  ::setenv("CORVALEN_NNTP_USER", "reader\r\nQUIT", 1);
  // Sent as it stands, this name would end its AUTHINFO line early and make QUIT a command of its
  // own, so a line break in the login is refused at the start.
  EXPECT_THROW(ParseCommandLine({"--nntp", "news.example:119", "--allow-plain-auth"}), ECommandLine);
  ::unsetenv("CORVALEN_NNTP_USER");
  ::unsetenv("CORVALEN_NNTP_PASS");
  cl = ParseCommandLine({});
  EXPECT_EQ(cl.ListenHost, "127.0.0.1");
  EXPECT_EQ(cl.ListenPort, 8119);
  EXPECT_TRUE(cl.Options.Registration);
  EXPECT_FALSE(cl.Options.Nntp);
}

TEST(GatewayCommandLine, TheMailServerLoginComesOnlyFromTheEnvironment) {
  ::setenv("CORVALEN_SMTP_USER", "mailer", 1);
  ::setenv("CORVALEN_SMTP_PASS", "pw", 1);
  TCommandLine cl = ParseCommandLine({"--smtp", "[::1]:587", "--smtp-from=news@example.org"});
  EXPECT_EQ(cl.Options.Smtp.Host, "::1");
  EXPECT_EQ(cl.Options.Smtp.Port, 587);
  EXPECT_EQ(cl.Options.Smtp.From, "news@example.org");
  EXPECT_EQ(cl.Options.Smtp.User, "mailer");
  EXPECT_EQ(cl.Options.Smtp.Password, "pw");
  ::setenv("CORVALEN_SMTP_PASS", "pw\r\nRSET", 1);
  // The same rule as for the news login: a line break in the password could carry a further SMTP
  // command, here RSET.
  EXPECT_THROW(ParseCommandLine({"--smtp", "mail.example:25", "--smtp-from", "news@example.org"}), ECommandLine);
  ::unsetenv("CORVALEN_SMTP_USER");
  ::unsetenv("CORVALEN_SMTP_PASS");
  EXPECT_TRUE(ParseCommandLine({}).Options.Smtp.Host.empty());
}

TEST(GatewayCommandLine, TlsAndDomainOptionsReachTheTarget) {
  // No port is given, so the one for NNTP over TLS, 563, is filled in. The address further down
  // names its own port and ends in a slash, which must not become part of it.
  TCommandLine cl = ParseCommandLine({"--nntp", "nntps://news.example", "--domain", "news.example.org"});
  ASSERT_TRUE(cl.Options.Nntp);
  EXPECT_TRUE(cl.Options.Nntp->Tls);
  EXPECT_EQ(cl.Options.Nntp->Host, "news.example");
  EXPECT_EQ(cl.Options.Nntp->Port, 563);
  EXPECT_EQ(cl.Options.Domain, "news.example.org");
  cl = ParseCommandLine({"--nntp", "nntps://[::1]:9563/"});
  EXPECT_EQ(cl.Options.Nntp->Host, "::1");
  EXPECT_EQ(cl.Options.Nntp->Port, 9563);
  // A CA file that does not exist is refused, as "/no/such/file" is above, so this names one that
  // is normally there. It holds no certificate, and parsing accepts it all the same.
  cl = ParseCommandLine({"--nntp", "news.example:119", "--starttls", "--nntp-ca", "/etc/hostname", "--max-article-size",
                         "5000"});
  EXPECT_TRUE(cl.Options.Nntp->StartTls);
  EXPECT_FALSE(cl.Options.Nntp->Tls);
  EXPECT_EQ(cl.Options.Nntp->CaFile, "/etc/hostname");
  EXPECT_EQ(cl.Options.MaxArticleOctets, 5000u);
}

TEST(GatewayCommandLine, LimitOptionsReachTheGateway) {
  TCommandLine cl = ParseCommandLine({});
  EXPECT_EQ(cl.Options.PostLimit.PerHour, 30);
  EXPECT_EQ(cl.Options.PostLimit.PerDay, 100);
  EXPECT_EQ(cl.Options.SignUpsPerHour, 5);
  // 0 is a value the parser takes for the posts per day, while -1 is among the bad options above.
  cl = ParseCommandLine({"--max-posts-per-hour", "5", "--max-posts-per-day=0", "--max-signups-per-hour", "2"});
  EXPECT_EQ(cl.Options.PostLimit.PerHour, 5);
  EXPECT_EQ(cl.Options.PostLimit.PerDay, 0);
  EXPECT_EQ(cl.Options.SignUpsPerHour, 2);
}

TEST(GatewayCommandLine, MessageIdsEndInADottedNameOrTheInvalidFallback) {
  EXPECT_EQ(MessageIdDomainFor("news.example.org"), "news.example.org");
  // A dot alone is not enough: "localhost.localdomain" has one and is still turned down, as are an
  // underscore and an empty last label.
  for (const char* name : {"myhost", "localhost.localdomain", "", "bad_name.example", "trailing."})
    EXPECT_EQ(MessageIdDomainFor(name), "") << name;
  // Without --domain: this host's dotted name, else the fallback, which the gateway warns of.
  TTempDir dir;
  TGatewayProcess p({"--listen", "127.0.0.1:0", "--spool", dir.Path(), "--no-registration"});
  httplib::Result r = httplib::Client("127.0.0.1", p.Port()).Post("/post.xp", PostBody(), "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  p.Signal(SIGTERM);
  std::string err;
  EXPECT_EQ(p.Wait(nullptr, &err), 0);
  // Asked in the test process, which runs on the same host as the child, so both should come to
  // the same name. What the test expects thus depends on the machine it runs on.
  const std::string own = MessageIdDomain();
  // The page shows the Message-ID with its brackets escaped, hence "&gt;" after the domain.
  EXPECT_NE(r->body.find("@" + (own.empty() ? std::string(FallbackMessageIdDomain) : own) + "&gt;"), std::string::npos)
      << r->body;
  // Checks both ways: a warning when the host has no usable name, and none when it has one.
  EXPECT_EQ(err.find("warning") != std::string::npos, own.empty()) << err;
  if (own.empty()) {
    EXPECT_NE(err.find("--domain"), std::string::npos) << err;
  }
}

TEST(GatewayLoad, TwoHundredPostsFromSixteenClientsAreEachStoredOnce) {
  TTempDir dir;
  TGatewayOptions o;
  o.SpoolFolder = dir.Path() + "/spool";
  o.Registration = false;
  TGateway g(o);
  const int port = g.Start("127.0.0.1", 0);
  std::atomic<int> next{0}, ok{0};
  std::mutex failedLock;
  std::vector<std::string> failed;
  std::vector<std::thread> clients;
  for (int c = 0; c < 16; ++c)
    clients.emplace_back([&] {
      httplib::Client cl("127.0.0.1", port);
      // next++ hands out each number once across the threads, so the 16 clients share 0 to 199
      // without overlap. A thread ends when it draws 200 or more.
      for (int i = next++; i < 200; i = next++) {
        auto r = cl.Post("/post.xp", PostBody({{"SUB", "load " + std::to_string(i)}}), "application/x-www-form-urlencoded");
        if (r && r->status == 200) {
          ++ok;
        } else {
          // Several clients may fail at once and the vector is shared. It is read only after the
          // threads are joined, so no lock is needed there.
          std::lock_guard lock(failedLock);
          failed.push_back(r ? std::to_string(r->status) + " " + r->body : "no answer: " + httplib::to_string(r.error()));
        }
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok, 200) << (failed.empty() ? std::string() : failed[0]);
  const auto files = SpoolFiles(o.SpoolFolder);
  ASSERT_EQ(files.size(), 200u);
  std::set<std::string> subjects, ids;
  for (const auto& f : files) {
    std::smatch s, id;
    ASSERT_TRUE(std::regex_search(f, s, std::regex("\r\nSubject: (load \\d+)\r\n")));
    ASSERT_TRUE(std::regex_search(f, id, std::regex("\r\nMessage-ID: (<[^>]+>)\r\n")));
    subjects.insert(s[1]);
    ids.insert(id[1]);
  }
  // 200 files with 200 different subjects means that none was lost and none stored twice.
  EXPECT_EQ(subjects.size(), 200u);
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_TRUE(fs::is_empty(o.SpoolFolder + "/tmp"));
}

TEST(GatewayLoad, KilledMidLoadItLeavesOnlyWholeArticles) {
  TTempDir dir;
  const std::string spool = dir.Path() + "/spool";
  auto p = std::make_unique<TGatewayProcess>(
      std::vector<std::string>{"--listen", "127.0.0.1:0", "--spool", spool, "--no-registration"});
  const int port = p->Port();
  ASSERT_GT(port, 0);
  std::string body;
  // 800 lines of 76 bytes make 60800, so an article takes a while to write and the kill has a good
  // chance to land in the middle of one. The marker after them shows whether the end was reached.
  for (int i = 0; i < 800; ++i) body += std::string(75, 'x') + "\n";
  body += "END OF ARTICLE";
  std::atomic<int> answered{0}, next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 16; ++c)
    clients.emplace_back([&] {
      httplib::Client cl("127.0.0.1", port);
      while (!stop) {
        // Each post its own text: the same form again would be a resend, stored once.
        const std::string sub = "killed " + std::to_string(next++);
        auto r = cl.Post("/post.xp", PostBody({{"BD", body}, {"SUB", sub}}), "application/x-www-form-urlencoded");
        // Counted only once the answer has arrived, so the number on disk may be higher than this
        // but must not be lower.
        if (r && r->status == 200) ++answered;
        if (!r) break;
      }
    });
  // The limit keeps a gateway that takes no posts from hanging the test; the check on answered
  // after the join then fails instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answered < 50 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Killed while the clients are still posting: setting stop first would let them run dry. Kill
  // also waits for the process, so the spool is free for the restart below.
  p->Kill(SIGKILL);
  stop = true;
  for (auto& t : clients) t.join();
  ASSERT_GE(answered, 50) << "the posts are not taken";

  const auto files = SpoolFiles(spool);
  EXPECT_GE(files.size(), static_cast<std::size_t>(answered.load())) << "an answered post is on disk";
  for (const auto& f : files) {
    ASSERT_GE(f.size(), 60000u);
    // 16 is the 14 characters of the marker and the CRLF after it.
    EXPECT_EQ(f.substr(f.size() - 16), "END OF ARTICLE\r\n");
  }
  // Leftovers under tmp/ were never articles; a restart clears them.
  p = std::make_unique<TGatewayProcess>(std::vector<std::string>{"--listen", "127.0.0.1:0", "--spool", spool});
  // Port() returns when the new gateway says it listens, so tmp/ is looked at after its start and
  // not during it.
  ASSERT_GT(p->Port(), 0);
  EXPECT_TRUE(fs::is_empty(spool + "/tmp"));
  EXPECT_EQ(SpoolFiles(spool).size(), files.size());
}
TEST(GatewayLoad, ASecondGatewayOnTheSameSpoolExitsAndLeavesTheFirstOnesWork) {
  TTempDir dir;
  const std::string spool = dir.Path() + "/spool";
  TGatewayProcess first({"--listen", "127.0.0.1:0", "--spool", spool, "--no-registration"});
  const int port = first.Port();
  ASSERT_GT(port, 0);
  // What the first one is writing at this moment.
  const std::string inProgress = spool + "/tmp/20250101000000-000000-0123456789abcdef.msg";
  // Written after the first gateway has started, since a start clears tmp/.
  std::ofstream(inProgress) << "half an article";
  TGatewayProcess second({"--listen", "127.0.0.1:0", "--spool", spool});
  // The second gateway exits without a listening line, so Port() meets the end of its output and
  // gives 0.
  ASSERT_EQ(second.Port(), 0) << "the second gateway serves";
  std::string err;
  EXPECT_EQ(second.Wait(nullptr, &err), 1);
  EXPECT_NE(err.find("in use by another gateway"), std::string::npos) << err;
  // Had the second one cleared tmp/ before finding the spool taken, this file would be gone.
  EXPECT_TRUE(fs::exists(inProgress));
  httplib::Client cl("127.0.0.1", port);
  auto r = cl.Post("/post.xp", PostBody(), "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}
}  // namespace

namespace {
const char* FormType = "application/x-www-form-urlencoded";

// Registers and takes the hex value out of the CVREG cookie. Empty when there was no answer or no
// such cookie, so callers check it before they rely on it.
std::string SignUp(httplib::Client& c) {
  auto r = c.Post("/rg_enter.xp", "name=Ann&email=ann%40example.org", FormType);
  std::smatch m;
  const std::string cookie = r ? r->get_header_value("Set-Cookie") : "";
  return std::regex_search(cookie, m, std::regex("^CVREG=([0-9a-f]+);")) ? m[1].str() : std::string();
}

httplib::Result Send(httplib::Client& c, const std::string& cookie, const std::string& body) {
  return c.Post("/post.xp", {{"Cookie", "CVREG=" + cookie}}, body, FormType);
}

// A connection of its own, for a request sent a piece at a time.
class TRawClient {
public:
  explicit TRawClient(int port) : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = ::connect(FFd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // A gateway that never answers ends a read after 20 seconds instead of hanging the test.
    timeval tv{20, 0};
    ::setsockopt(FFd.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  bool Connected() const { return FConnected; }
  // Without MSG_NOSIGNAL, writing to a connection the gateway has closed would raise SIGPIPE and
  // end the whole test program.
  void Send(const std::string& s) { ::send(FFd.Get(), s.data(), s.size(), MSG_NOSIGNAL); }
  // Up to the blank line that ends an answer's head.
  std::string ReadHead() {
    // Byte by byte, so that what follows the head stays unread for ReadToEnd.
    std::string s;
    char c;
    while (s.find("\r\n\r\n") == std::string::npos && ::recv(FFd.Get(), &c, 1, 0) == 1) s += c;
    return s;
  }
  // Ends when the gateway closes the connection or the receive timeout runs out, so a request that
  // relies on it should not leave the connection open.
  std::string ReadToEnd() {
    std::string s;
    char b[4096];
    ssize_t n;
    while ((n = ::recv(FFd.Get(), b, sizeof b, 0)) > 0) s.append(b, static_cast<std::size_t>(n));
    return s;
  }

private:
  TFd FFd;
  bool FConnected = false;
};

// A post whose body has only half arrived when the gateway is told to stop:
// the client waits for "100 Continue", so the gateway is serving it.
struct THalfSentPost {
  TRawClient Client;
  std::string Rest;
  explicit THalfSentPost(int port) : Client(port) {
    const std::string body = PostBody({{"SUB", "Slow"}});
    // Content-Length gives the size of the whole body, so after the first half the gateway goes on
    // waiting for Rest.
    Client.Send("POST /post.xp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Type: " + std::string(FormType) +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(Client.ReadHead().rfind("HTTP/1.1 100 ", 0), 0u);
    Client.Send(body.substr(0, body.size() / 2));
    Rest = body.substr(body.size() / 2);
  }
};

// Tries to connect every 10 ms, up to 1000 times, until a connection is refused: about ten seconds
// of waiting at most.
bool StopsListening(int port) {
  for (int i = 0; i < 1000; ++i) {
    if (!TRawClient(port).Connected()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Keeps the complete lines that begin with a UTC time such as "2026-01-01T00:00:00Z ", so warnings
// and other messages on stderr do not count as requests. Text after the last newline is left out.
std::vector<std::string> LogLines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::size_t nl; (nl = err.find('\n', pos)) != std::string::npos; pos = nl + 1)
    if (std::regex_search(err.substr(pos, nl - pos), std::regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ ")))
      lines.push_back(err.substr(pos, nl - pos));
  return lines;
}

TEST(GatewayService, TheThirtyFirstPostIsRefusedAndTheCountSurvivesARestart) {
  TTempDir dir;
  const std::vector<std::string> args{"--listen", "127.0.0.1:0", "--spool", dir.Path() + "/spool"};
  auto p = std::make_unique<TGatewayProcess>(args);
  auto c = std::make_unique<httplib::Client>("127.0.0.1", p->Port());
  const std::string cookie = SignUp(*c);
  ASSERT_FALSE(cookie.empty());
  // 30 is the default limit per hour. Each post has its own subject, because the same form sent
  // again would be taken as a resend.
  for (int i = 1; i <= 30; ++i) ASSERT_EQ(Send(*c, cookie, PostBody({{"SUB", "Number " + std::to_string(i)}}))->status, 200) << i;
  EXPECT_EQ(Send(*c, cookie, PostBody({{"SUB", "Number 31"}}))->status, 429);
  p->Signal(SIGTERM);
  ASSERT_EQ(p->Wait(), 0);

  // The new process starts before the old object is destroyed, so the first gateway must already
  // have been waited for: two cannot share a spool.
  p = std::make_unique<TGatewayProcess>(args);
  c = std::make_unique<httplib::Client>("127.0.0.1", p->Port());
  auto r = Send(*c, cookie, PostBody({{"SUB", "Number 32"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  // The posts were made moments ago, so nearly the whole hour, 3600 seconds, is left. 3000 allows
  // for a slow machine.
  EXPECT_GT(std::atol(r->get_header_value("Retry-After").c_str()), 3000);
  EXPECT_NE(r->body.find("The next post is possible at"), std::string::npos) << r->body;
  // The refused posts, numbers 31 and 32, left nothing in the spool.
  EXPECT_EQ(SpoolFiles(dir.Path() + "/spool").size(), 30u);
  // The limit belongs to the registration and not to the address, which is the same here.
  EXPECT_EQ(Send(*c, SignUp(*c), PostBody({{"SUB", "Number 33"}}))->status, 200) << "a new registration posts";
}

TEST(GatewayService, EachRequestIsOneLogLineWithoutTheCookieOrTheBody) {
  TTempDir dir;
  TGatewayProcess p({"--listen", "127.0.0.1:0", "--spool", dir.Path()});
  const int port = p.Port();
  httplib::Client c("127.0.0.1", port);
  const std::string cookie = SignUp(c);
  ASSERT_FALSE(cookie.empty());
  const std::string body = PostBody({{"NG", "test.one,test.two"}, {"BD", "Very private words"}});
  auto sent = Send(c, cookie, body);
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  std::smatch id;
  ASSERT_TRUE(std::regex_search(sent->body, id, std::regex("&lt;([^&]+)&gt;")));
  EXPECT_EQ(Send(c, cookie, PostBody({}, true))->status, 200);
  EXPECT_EQ(c.Post("/post.xp", body, FormType)->status, 403);
  // A path that would start a line of its own.
  TRawClient raw(port);
  // Decoded, %0D%0A is a line break, and what follows looks like the start of a log line.
  // "Connection: close" makes the gateway end the connection, which ReadToEnd waits for.
  raw.Send("GET /no%0D%0A2026-01-01T00:00:00Z%20forged HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n");
  EXPECT_NE(raw.ReadToEnd().find(" 404 "), std::string::npos);
  p.Signal(SIGTERM);
  std::string err;
  ASSERT_EQ(p.Wait(nullptr, &err), 0);

  // The log names a registration by the first 16 characters of the cookie's hash, so one poster's
  // lines can be matched without the cookie itself being written.
  const std::string reg = TRegistrations::Hash(cookie).substr(0, 16);
  // In the order the requests were sent. The preview has a group but no Message-ID, the post
  // without a cookie shows neither, and the odd path stays percent-encoded on its one line.
  const std::string facts[] = {
      "127.0.0.1 POST /rg_enter.xp 200 message-id=- groups=- registration=" + reg,
      "127.0.0.1 POST /post.xp 200 message-id=<" + id[1].str() + "> groups=test.one,test.two registration=" + reg,
      "127.0.0.1 POST /post.xp 200 message-id=- groups=test.one registration=" + reg,
      "127.0.0.1 POST /post.xp 403 message-id=- groups=- registration=-",
      "127.0.0.1 GET /no%0D%0A2026-01-01T00:00:00Z%20forged 404 message-id=- groups=- registration=-",
  };
  const auto lines = LogLines(err);
  ASSERT_EQ(lines.size(), std::size(facts)) << err;
  // The time takes 20 characters and the space after it one, so the facts begin at 21.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(21), facts[i]);
  EXPECT_EQ(err.find(cookie), std::string::npos) << err;
  EXPECT_EQ(err.find("private"), std::string::npos) << err;
  EXPECT_EQ(err.find("Ann"), std::string::npos) << err;
}

TEST(GatewayService, SigtermLetsAPostInProgressFinishThenExitsZero) {
  TTempDir dir;
  TGatewayProcess p({"--listen", "127.0.0.1:0", "--spool", dir.Path(), "--no-registration"});
  const int port = p.Port();
  p.Signal(SIGHUP);
  auto index = httplib::Client("127.0.0.1", port).Get("/");
  ASSERT_TRUE(index) << "SIGHUP ended the gateway";
  EXPECT_EQ(index->status, 200);

  THalfSentPost post(port);
  p.Signal(SIGTERM);
  // Waits until the signal has taken effect. Sent earlier, the rest of the body might complete the
  // post before the stop had begun, and the test would show nothing.
  ASSERT_TRUE(StopsListening(port));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a slow client, still well within the grace
  post.Client.Send(post.Rest);
  const std::string answer = post.Client.ReadToEnd();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  std::string err;
  EXPECT_EQ(p.Wait(nullptr, &err), 0);
  ASSERT_EQ(SpoolFiles(dir.Path()).size(), 1u);
  EXPECT_NE(SpoolFiles(dir.Path())[0].find("Subject: Slow\r\n"), std::string::npos);
  EXPECT_NE(err.find(" POST /post.xp 200 "), std::string::npos) << err;
  // The message belongs to a stop that gave up on a request, as in the next test; here the post
  // was finished in time.
  EXPECT_EQ(err.find("still in progress"), std::string::npos) << err;
}

TEST(GatewayService, AClientThatNeverFinishesHoldsTheStopOnlyAFewSeconds) {
  TTempDir dir;
  TGatewayProcess p({"--listen", "127.0.0.1:0", "--spool", dir.Path(), "--no-registration"});
  // Rest is never sent and the connection stays open, so only the grace period can end the wait.
  THalfSentPost post(p.Port());
  const auto start = std::chrono::steady_clock::now();
  p.Signal(SIGTERM);
  std::string err;
  EXPECT_EQ(p.Wait(nullptr, &err), 0);
  // The 10 seconds on top of the grace are slack for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kStopGraceSeconds + 10));
  EXPECT_NE(err.find("still in progress"), std::string::npos) << err;
  // Half a body is not an article, so nothing may be stored for it.
  EXPECT_TRUE(SpoolFiles(dir.Path()).empty());
}
}  // namespace
