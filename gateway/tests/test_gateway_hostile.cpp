// The gateway against clients that misbehave: bodies cut short, slow and
// crowding connections, requests from other sites, malformed heads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gateway/ClientAddress.h"
#include "gateway/Gateway.h"
#include "gateway/HostCheck.h"
#include "gateway/tests/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// A client that writes exactly what a test gives it.
class TRawClient {
public:
  // `from`: the loopback address to connect from; 0 for any. `receiveBuffer`:
  // the socket's, in octets; 0 for the system's.
  explicit TRawClient(int port, uint32_t from = 0, int receiveBuffer = 0) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The size has to be set before connect, because TCP settles its window scale in the
    // handshake; set later, it would not reliably keep the window small.
    if (receiveBuffer) ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // `from` comes in host byte order, like INADDR_LOOPBACK. The port stays 0, so the system picks
    // a free one for this end.
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(from);
      ::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connect leaves FFd at -1, which Ok() reports. Send() then returns false, since the
    // system refuses a negative descriptor.
    if (::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(FFd);
      FFd = -1;
    }
  }
  ~TRawClient() {
    if (FFd >= 0) ::close(FFd);
  }
  bool Ok() const { return FFd >= 0; }
  // One send may take only part of the data, so the loop drops what was taken and goes on until
  // nothing is left. MSG_NOSIGNAL turns a write to a closed connection into an error return;
  // without it, SIGPIPE would end the whole test program.
  bool Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(FFd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Ends only the sending side: the gateway sees the end of input, while its answer can still be
  // read here.
  void HalfClose() { ::shutdown(FFd, SHUT_WR); }
  void Close() {
    ::close(FFd);
    // Without this the destructor would close the same number again, and by then it might belong
    // to another socket.
    FFd = -1;
  }
  // Closes with a reset instead of a FIN.
  void Reset() {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(FFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(FFd);
    FFd = -1;
  }
  // Everything until the gateway closes or `wait` passes.
  std::string ReadAll(std::chrono::milliseconds wait = 10s) {
    // Reads straight from the socket and leaves FPending alone, so octets that ReadAnswer() has
    // already taken in beyond its answer do not show up here.
    std::string out;
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
      pollfd p{FFd, POLLIN, 0};
      // Polling in slices of 50 ms lets the loop look at the clock again, so a silent gateway
      // holds the caller at most about 50 ms beyond `wait`.
      if (::poll(&p, 1, 50) <= 0) continue;
      char b[4096];
      const ssize_t n = ::recv(FFd, b, sizeof b, 0);
      // An orderly end and a reset both stop the reading, and what came before is still returned.
      // A test can therefore look at an answer that was followed by a reset.
      if (n <= 0) break;
      out.append(b, static_cast<std::size_t>(n));
    }
    return out;
  }

  // One answer whose body has a Content-Length; empty once the gateway closes.
  std::string ReadAnswer(std::chrono::milliseconds wait = 10s) {
    // Works on FPending before it reads from the socket, since one recv may bring the end of one
    // answer together with the start of the next. The surplus stays there for the next call.
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
      if (const auto head = FPending.find("\r\n\r\n"); head != std::string::npos) {
        const auto at = FPending.find("Content-Length: ");
        // A missing header gives npos, which is not below `head`, and so does the same text
        // further on in a body: both count as length 0. The 16 is the length of "Content-Length:
        // ", and stoul stops at the CR after the digits.
        const std::size_t length = at < head ? std::stoul(FPending.substr(at + 16)) : 0;
        // The 4 is the blank line's CRLF CRLF. With `head` at 100 and a length of 20, an answer is
        // whole once 124 octets are there.
        if (FPending.size() >= head + 4 + length) {
          std::string answer = FPending.substr(0, head + 4 + length);
          FPending.erase(0, answer.size());
          return answer;
        }
      }
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char b[4096];
      const ssize_t n = ::recv(FFd, b, sizeof b, 0);
      if (n <= 0) break;
      FPending.append(b, static_cast<std::size_t>(n));
    }
    return {};
  }
  // Whether the gateway closed the connection within `wait` without a word.
  bool ClosedUnanswered(std::chrono::milliseconds wait) {
    // The socket turns readable for data, for an orderly end and for a reset alike, so only the
    // recv tells them apart: one octet means that something was said, 0 or an error means closed.
    // A time-out counts as still open.
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char b[1];
    return ::recv(FFd, b, sizeof b, 0) <= 0;
  }

private:
  int FFd = -1;
  std::string FPending;
};

// The prefix is nine characters long and the code is the three after it: "HTTP/1.1 408 ..." gives
// 408. An empty answer or other text gives 0, so a test fails on its comparison and not on an
// exception from stoi.
int Status(const std::string& answer) { return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0; }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits would count too; the
  // texts searched for here cannot overlap themselves.
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

class GatewayHostile : public ::testing::Test {
protected:
  // SetUp() has already started a gateway with the default limits; a test that needs others calls
  // this again, which replaces the gateway but keeps the folder. Port 0 lets the system choose a
  // free port, so FPort changes with each start, and Host() and Head() must be called after it.
  void Start(THttpLimits limits = {}) {
    TGatewayOptions o;
    o.SpoolFolder = FDir.Path() + "/spool";
    o.Registration = false;
    o.Limits = limits;
    FGateway.reset();  // it holds the spool
    FGateway = std::make_unique<TGateway>(o);
    FPort = FGateway->Start("127.0.0.1", 0);
  }
  void SetUp() override { Start(); }

  std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
  // Each line in `more` must bring its own CRLF, because the last CRLF added here is the blank
  // line that ends the head. An empty `more` gives a head with Host alone.
  std::string Head(const std::string& method, const std::string& path, const std::string& more) const {
    return method + " " + path + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + more + "\r\n";
  }
  // A send whose body field comes last, so that a cut at its middle still
  // parses as a form.
  static std::string CuttableBody() {
    std::string lines;
    // Each line takes 12 octets with its encoded newline, so 2000 of them make 24,000, and the
    // fields before them add 46.
    for (int i = 0; i < 2000; ++i) lines += "abcdefghi%0A";
    return "FR=a%40b.c&NG=test.one&SUB=Cut&DOSEND=Send&BD=" + lines;
  }
  // Drops exactly 1000 of the 12-octet lines, 24,046 octets down to 12,046, so the cut falls
  // between two lines and splits no percent escape. What is left reads as a complete form, and
  // only the announced length or the missing last chunk shows that it was cut.
  static std::string FirstHalf(const std::string& body) { return body.substr(0, body.size() - 1000 * 12); }
  std::size_t Stored() const {
    std::size_t n = 0;
    // Looks at the spool folder's top level only. Each comparison adds 0 or 1, so files with other
    // extensions do not count.
    for (const auto& e : fs::directory_iterator(FDir.Path() + "/spool"))
      n += e.path().extension() == ".msg";
    return n;
  }

  // Members are destroyed in reverse order, so the gateway goes before the folder it works in.
  // Keep FDir declared first.
  TTempDir FDir;
  std::unique_ptr<TGateway> FGateway;
  int FPort = 0;
};

TEST_F(GatewayHostile, ABodyThatEndsEarlyIsNeverStored) {
  const std::string body = CuttableBody();
  const std::string lengthHead =
      Head("POST", "/post.xp", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n");
  const std::string chunkedHead =
      Head("POST", "/post.xp", "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n");
  std::ostringstream chunk;
  // The chunk itself is well formed: its size line is in hex, 2f0e for 12,046 octets, and all its
  // data follows. Only the zero-length chunk that ends the body is missing.
  chunk << std::hex << FirstHalf(body).size() << "\r\n" << FirstHalf(body) << "\r\n";
  // After Close and Reset nobody is left to read an answer, so those cases are judged by the spool
  // alone. HalfClose keeps the reading side open, so there the refusal can be checked as well.
  enum class End { Close, Reset, HalfClose };
  struct Case {
    const char* what;
    std::string sent;
    End end;
  } cases[] = {
      {"half the body, then closed", lengthHead + FirstHalf(body), End::Close},
      {"half the body, then reset", lengthHead + FirstHalf(body), End::Reset},
      {"half the body, then half-closed", lengthHead + FirstHalf(body), End::HalfClose},
      {"chunks without the last, then closed", chunkedHead + chunk.str(), End::Close},
      {"chunks without the last, then half-closed", chunkedHead + chunk.str(), End::HalfClose},
  };
  for (const auto& c : cases) {
    TRawClient cl(FPort);
    ASSERT_TRUE(cl.Send(c.sent)) << c.what;
    std::this_thread::sleep_for(100ms);  // the gateway reads the part
    if (c.end == End::Close) cl.Close();
    if (c.end == End::Reset) cl.Reset();
    if (c.end == End::HalfClose) {
      cl.HalfClose();
      const std::string answer = cl.ReadAll();
      EXPECT_EQ(Status(answer), 400) << c.what << ": " << answer.substr(0, 300);
      EXPECT_NE(answer.find("Nothing was posted"), std::string::npos) << c.what;
    }
  }
  // A whole request afterwards shows the cut ones had their turn.
  TRawClient last(FPort);
  last.Send(Head("POST", "/post.xp", "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") + body);
  const std::string lastAnswer = last.ReadAll();
  EXPECT_EQ(Status(lastAnswer), 200) << lastAnswer;
  // The one stored article is the whole request's; a stored half would raise the count.
  EXPECT_EQ(Stored(), 1u);
}

TEST_F(GatewayHostile, AStalledUploadIsAnswered408AndNeverStored) {
  THttpLimits l;
  // Short enough to run out well within the 10 s that ReadAll() waits, so the 408 arrives before
  // the test gives up.
  l.IdleRead = 300ms;
  Start(l);
  const std::string body = CuttableBody();
  TRawClient cl(FPort);
  // Announces all 24,046 octets and sends 1000 of them, then keeps the connection open: the
  // gateway sees neither more data nor an end and has only its time-out to go by.
  cl.Send(Head("POST", "/post.xp", "Content-Length: " + std::to_string(body.size()) + "\r\n") +
          body.substr(0, 1000));
  const std::string answer = cl.ReadAll();  // no more is sent
  EXPECT_EQ(Status(answer), 408) << answer.substr(0, 300);
  EXPECT_NE(answer.find("Nothing was posted"), std::string::npos);
  EXPECT_EQ(Stored(), 0u);
}

TEST_F(GatewayHostile, ALongNewsgroupListIsRefusedBeforeWorkThatGrowsWithIt) {
  // 90,000 different names and a bad one last: the limit of four is met long
  // before the end, so the bad name is never looked at (a check that compares
  // each name with all before it would run for many seconds first).
  // (Dots and commas go unencoded, to fit in the 1 MiB a request may have.)
  std::string many;
  // The names come to about 709,000 octets in all, and the list of repeats below to about 810,000,
  // so both forms stay under 1 MiB and are not refused for their size.
  for (int i = 0; i < 90000; ++i) many += (i ? ",g." : "g.") + std::to_string(i);
  many += ",bad..name";
  std::string same = "test.one";
  for (int i = 0; i < 90000; ++i) same += ",test.one";
  const auto form = [](const std::string& groups, const char* action) {
    return "FR=a%40b.c&NG=" + groups + "&SUB=Many&BD=x&" + action;
  };
  httplib::Client client("127.0.0.1", FPort);
  // A gateway that took longer than this would leave the result empty, and the ASSERT_TRUE below
  // would stop the test.
  client.set_read_timeout(60, 0);
  for (const char* action : {"DOPREV=Preview", "DOSEND=Send"}) {
    auto r = client.Post("/post.xp", form(many, action), "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    // The text matters as well as the status: a 400 about the bad last name would mean that the
    // list had been worked through to its end.
    EXPECT_NE(r->body.find("At most 4"), std::string::npos) << r->body.substr(0, 600);
  }
  // Repeats of one name are still one group.
  auto r = client.Post("/post.xp", form(same, "DOPREV=Preview"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body.substr(0, 300);
  // The newline in the searched text shows that the name stands there once, with no repeat after
  // it.
  EXPECT_NE(r->body.find("Newsgroups: test.one\n"), std::string::npos);
  EXPECT_EQ(Stored(), 0u);
}

// Connections that send a header line now and then, well inside the read time-out.
class TTricklers {
public:
  // `head` must come without the closing blank line, so that the head stays unfinished whatever
  // lines are added. All connections are made before the thread starts, so the thread and the test
  // share a vector that no longer changes.
  TTricklers(int port, const std::string& head, int count, std::chrono::milliseconds every) {
    for (int i = 0; i < count; ++i) FClients.push_back(std::make_unique<TRawClient>(port));
    FThread = std::thread([this, head, every] {
      for (auto& c : FClients) c->Send(head);
      for (int n = 0; !FStop; ++n) {
        // Each is a complete header line, so the gateway keeps getting valid input but no end of
        // the head. A failed send is ignored, as the gateway may cut a connection while the others
        // go on.
        for (auto& c : FClients) c->Send("X-Slow-" + std::to_string(n) + ": 1\r\n");
        // Waits in steps of 10 ms and watches FStop, so the destructor need not sit out a whole
        // `every`.
        for (auto t = Clock::now() + every; !FStop && Clock::now() < t;) std::this_thread::sleep_for(10ms);
      }
    });
  }
  // The join has to come before the members are destroyed: the thread uses FClients, and
  // destroying a joinable std::thread ends the program.
  ~TTricklers() {
    FStop = true;
    FThread.join();
  }
  std::vector<std::unique_ptr<TRawClient>>& Clients() { return FClients; }

private:
  std::vector<std::unique_ptr<TRawClient>> FClients;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

TEST_F(GatewayHostile, SlowConnectionsDoNotHoldEveryWorker) {
  THttpLimits l;
  // Must be above 64, or the trickling connections would themselves be turned away and the normal
  // client with them.
  l.ConnectionsPerAddress = 100;  // they all come from loopback
  Start(l);
  TTricklers slow(FPort, "POST /post.xp HTTP/1.1\r\nHost: " + Host() + "\r\n", 64, 1s);
  std::this_thread::sleep_for(300ms);
  httplib::Client client("127.0.0.1", FPort);
  // If the slow heads did hold up the workers, the post would run into this time-out and `r` would
  // be empty.
  client.set_read_timeout(5, 0);
  for (int i = 0; i < 3; ++i) {
    auto r = client.Post("/post.xp", PostBody({{"SUB", "Hello " + std::to_string(i)}}), "application/x-www-form-urlencoded");
    ASSERT_TRUE(r) << "no answer while slow clients are connected";
    EXPECT_EQ(r->status, 200);
  }
}

TEST_F(GatewayHostile, AHeadOrBodyThatTricklesIsCutAtItsTimeLimit) {
  THttpLimits l;
  // A line comes every 100 ms, so no single read waits long; only a limit on the whole head can
  // end the first part, and only one on the whole request the second.
  l.HeadTime = 1s;
  l.RequestTime = 2s;
  Start(l);
  {
    const auto start = Clock::now();
    TTricklers slow(FPort, "GET / HTTP/1.1\r\nHost: " + Host() + "\r\n", 1, 100ms);
    const std::string answer = slow.Clients()[0]->ReadAll(10s);
    EXPECT_EQ(Status(answer), 408) << answer;
    EXPECT_LT(Clock::now() - start, 5s) << "the head's limit is for all of it, not for each read";
  }
  const std::string body = CuttableBody();
  TRawClient cl(FPort);
  cl.Send(Head("POST", "/post.xp", "Content-Length: " + std::to_string(body.size()) + "\r\n"));
  const auto start = Clock::now();
  std::string answer;
  // At 50 octets every 50 ms the body would need 481 sends, about 24 s, far more than the 2 s of
  // RequestTime. The 10 s bound only stops the test if the gateway does not cut the upload.
  for (std::size_t sent = 0; sent < body.size() && Clock::now() - start < 10s; sent += 50) {
    // Send() fails once the gateway has closed the connection; the answer may already be waiting,
    // so reading comes next.
    if (!cl.Send(body.substr(sent, 50))) break;
    std::this_thread::sleep_for(50ms);
  }
  answer = cl.ReadAll(1s);
  EXPECT_EQ(Status(answer), 408) << answer.substr(0, 300);
  // Covers the 2 s limit and up to 1 s of reading, with room for a slow machine, yet is far below
  // the time the whole body would take.
  EXPECT_LT(Clock::now() - start, 6s);
  EXPECT_EQ(Stored(), 0u);
}

TEST_F(GatewayHostile, ABurstOf300ConnectionsIsServedWithoutResets) {
  THttpLimits l;
  l.ConnectionsPerAddress = 400;  // they all come from loopback
  Start(l);
  constexpr int n = 300;
  std::vector<int> fds;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(FPort));
  for (int i = 0; i < n; ++i) {
    // Non-blocking, so connect returns at once and all 300 handshakes are under way together;
    // blocking connects would come one after another and make no burst.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back(fd);
  }
  const std::string get = Head("GET", "/", "");
  std::vector<std::string> answers(n);
  std::vector<bool> sent(n, false), done(n, false);
  int finished = 0, failed = 0;
  const auto end = Clock::now() + 30s;
  while (finished < n && Clock::now() < end) {
    std::vector<pollfd> p;
    // A socket is polled for writing until its request is out, since writable is also how a
    // finished or failed connect shows, and for reading after that. Finished ones are left out, so
    // a place in `p` is not the connection's number.
    for (int i = 0; i < n; ++i)
      if (!done[i]) p.push_back({fds[i], static_cast<short>(sent[i] ? POLLIN : POLLOUT), 0});
    ::poll(p.data(), p.size(), 100);
    for (const auto& q : p) {
      // Finds the connection's number again through its descriptor.
      const int i = static_cast<int>(std::find(fds.begin(), fds.end(), q.fd) - fds.begin());
      if (!q.revents) continue;
      if (!sent[i]) {
        // Also catches a connect that failed, as the send then returns an error. Such a connection
        // is finished and failed in one step.
        sent[i] = ::send(q.fd, get.data(), get.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(get.size());
        if (!sent[i]) { done[i] = true; ++failed; ++finished; }
        continue;
      }
      char b[4096];
      const ssize_t got = ::recv(q.fd, b, sizeof b, 0);
      if (got > 0) answers[i].append(b, static_cast<std::size_t>(got));
      // The request asks for no close, so the connection may stay open after the page; the closing
      // html tag marks the end of the answer.
      if (got > 0 && answers[i].find("</html>") == std::string::npos) continue;
      done[i] = true;
      ++finished;
      if (got < 0 || Status(answers[i]) != 200) ++failed;
    }
  }
  for (const int fd : fds) ::close(fd);
  // Too few finished means that answers were still missing after 30 s; `failed` counts connections
  // that were refused, reset or answered with another status.
  EXPECT_EQ(finished, n);
  EXPECT_EQ(failed, 0);
}

TEST_F(GatewayHostile, RequestsFromOtherSitesOrNamesAre403) {
  const std::string port = std::to_string(FPort);
  const std::string own = "http://127.0.0.1:" + port;
  struct Case {
    const char* method;
    std::string host, origin, referer;
    int status;
  } cases[] = {
      {"POST", "127.0.0.1:" + port, "", "", 200},
      {"POST", "localhost:" + port, "", "", 200},
      {"POST", "LOCALHOST:" + port, "http://localhost:" + port, own + "/rg_enter.xp", 200},
      {"POST", "127.0.0.1:" + port, own, own + "/", 200},
      {"POST", "evil.example:" + port, "", "", 403},  // DNS rebinding
      {"POST", "127.0.0.1", "", "", 403},
      {"POST", "127.0.0.1:1" + port, "", "", 403},
      {"POST", "127.0.0.1:" + port + "@evil.example", "", "", 403},
      {"POST", "127.0.0.1:" + port, "http://evil.example", "", 403},
      {"POST", "127.0.0.1:" + port, "null", "", 403},
      {"POST", "127.0.0.1:" + port, own + ".evil.example", "", 403},
      {"POST", "127.0.0.1:" + port, "", "http://evil.example/page.html", 403},
      {"POST", "127.0.0.1:" + port, "", "http://127.0.0.1:" + port + "@evil.example/", 403},
      {"GET", "evil.example:" + port, "", "", 403},
      {"GET", "127.0.0.1:" + port, "http://evil.example", "", 403},
      {"GET", "127.0.0.1:" + port, "", "http://evil.example/links.html", 200},  // a link to the spool pages
  };
  std::size_t posted = 0;
  for (const auto& c : cases) {
    // Makes the gateway end the connection after its answer, so ReadAll() returns then and does
    // not wait out its time.
    std::string more = "Connection: close\r\n";
    if (!c.origin.empty()) more += "Origin: " + c.origin + "\r\n";
    if (!c.referer.empty()) more += "Referer: " + c.referer + "\r\n";
    // Texts of their own: the same form again would be taken for a resend.
    const std::string body = PostBody({{"SUB", "Case " + std::to_string(&c - cases)}});
    if (std::string(c.method) == "POST")
      more += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    TRawClient cl(FPort);
    cl.Send(std::string(c.method) + (c.method[0] == 'P' ? " /post.xp" : " /") + " HTTP/1.1\r\nHost: " + c.host +
            "\r\n" + more + "\r\n" + (c.method[0] == 'P' ? body : ""));
    const std::string answer = cl.ReadAll(2s);
    EXPECT_EQ(Status(answer), c.status) << c.method << " " << c.host << " " << c.origin << " " << c.referer;
    EXPECT_NE(answer.find("</html>"), std::string::npos);
    // Adds 1 for each accepted POST, so the spool is expected to hold those and nothing from the
    // refused rows.
    posted += c.status == 200 && c.method[0] == 'P';
  }
  EXPECT_EQ(Stored(), posted);
}

TEST(HostCheck, AGatewayOnEveryAddressTakesAddressesAndItsOwnNamesOnly) {
  const THostCheck any("0.0.0.0", 8119);
  for (const char* ok : {"192.168.1.7:8119", "[fe80::1]:8119", "localhost:8119", "127.0.0.1:8119"})
    EXPECT_TRUE(any.IsOwnHost(ok)) << ok;
  for (const char* bad : {"evil.example:8119", "192.168.1.7:80", "192.168.1.7", "[::1:8119", ":8119", ""})
    EXPECT_FALSE(any.IsOwnHost(bad)) << bad;
  const THostCheck named("news-gw.example.org", 80);
  // On port 80 the name alone is enough, as that is the port http implies. Names compare without
  // regard to case, as the next check shows.
  EXPECT_TRUE(named.IsOwnHost("news-gw.example.org"));
  EXPECT_TRUE(named.IsOwnOrigin("http://News-GW.example.org"));
  EXPECT_FALSE(named.IsOwnOrigin("https://news-gw.example.org"));  // port 443
  // The port would fit here, so it is the name that is refused: localhost counts for a gateway on
  // a loopback address or on every address, not for one bound to a name.
  EXPECT_FALSE(named.IsOwnHost("localhost"));
  const THostCheck v6("::1", 8119);
  EXPECT_TRUE(v6.IsOwnHost("[::1]:8119"));
  EXPECT_TRUE(v6.IsOwnHost("localhost:8119"));
}

TEST(HostCheck, APublicUrlIsTakenByItsSchemesPortOnly) {
  THostCheck h("127.0.0.1", 8119);
  // Capitals and a single slash at the end are accepted. The result is dereferenced at once, so
  // both URLs here must be ones that parse.
  h.AddPublic(*ParsePublicUrl("https://Post.Example.org/"));
  h.AddPublic(*ParsePublicUrl("http://[2001:db8::7]:8080"));
  // The listening address stays valid: public URLs are added to it and do not replace it.
  for (const char* ok : {"post.example.org", "POST.example.org:443", "[2001:db8::7]:8080", "127.0.0.1:8119"})
    EXPECT_TRUE(h.IsOwnHost(ok)) << ok;
  // Port 80 belongs to http while this URL is https, 8119 is the port listened on and not the
  // public one, and the IPv6 address needs its 8080.
  for (const char* bad : {"post.example.org:80", "post.example.org:8119", "[2001:db8::7]", "evil.example"})
    EXPECT_FALSE(h.IsOwnHost(bad)) << bad;
  EXPECT_TRUE(h.IsOwnOrigin("https://post.example.org"));
  EXPECT_TRUE(h.IsOwnOrigin("https://post.example.org:443"));
  EXPECT_FALSE(h.IsOwnOrigin("http://post.example.org"));
  EXPECT_TRUE(h.IsOwnReferer("https://post.example.org/rg_enter.xp"));
  // One fault in each: another scheme, no host, a path, port 0, a port above 65535, a user name,
  // and brackets around something that is no IPv6 address.
  for (const char* bad : {"ftp://x.org", "https://", "https://a.org/path", "https://a.org:0", "https://a.org:99999",
                          "https://u@a.org", "https://[zz]"})
    EXPECT_FALSE(ParsePublicUrl(bad)) << bad;
}

TEST(ClientAddress, OnlyATrustedPeersWordCountsAndTheRightMostUntrustedHopIsTheClient) {
  const TTrustedProxies trusted({"127.0.0.1", "10.0.0.0/8", "2001:db8::/32"});
  struct Case {
    const char* peer;
    std::vector<std::pair<const char*, const char*>> headers;
    const char* client;
  } cases[] = {
      {"192.0.2.1", {{"X-Forwarded-For", "198.51.100.7"}}, "192.0.2.1"},  // anyone may send it
      {"127.0.0.1", {}, "127.0.0.1"},
      {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.7"}}, "198.51.100.7"},
      {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.5, 198.51.100.7, 10.1.2.3"}}, "198.51.100.7"},
      {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.5"}, {"X-Forwarded-For", "10.0.0.9"}}, "203.0.113.5"},
      {"127.0.0.1", {{"X-Forwarded-For", "10.0.0.2, 10.0.0.9"}}, "10.0.0.2"},  // all trusted: the first
      {"127.0.0.1", {{"X-Forwarded-For", "rubbish, 198.51.100.7"}}, "198.51.100.7"},
      {"127.0.0.1", {{"X-Forwarded-For", "198.51.100.7, rubbish"}}, "127.0.0.1"},
      {"127.0.0.1", {{"Forwarded", "for=198.51.100.7;proto=https"}}, "198.51.100.7"},
      {"127.0.0.1", {{"Forwarded", "for=\"[2001:db9::1]:4711\", for=10.0.0.1"}}, "2001:db9::1"},
      {"127.0.0.1", {{"Forwarded", "for=\"198.51.100.7:80\""}, {"X-Forwarded-For", "203.0.113.5"}}, "198.51.100.7"},
      {"127.0.0.1", {{"Forwarded", "for=unknown"}}, "127.0.0.1"},
      {"::ffff:10.2.3.4", {{"X-Forwarded-For", "198.51.100.7"}}, "198.51.100.7"},
      {"2001:db8:1::5", {{"X-Forwarded-For", "2001:db9::2"}}, "2001:db9::2"},
      {"2001:db9::5", {{"X-Forwarded-For", "198.51.100.7"}}, "2001:db9::5"},
  };
  for (const auto& c : cases) {
    THttpRequest req;
    // The peer is set by hand, so addresses that no test could connect from can be tried without a
    // socket.
    req.peer_addr = c.peer;
    for (const auto& [name, value] : c.headers) req.headers.emplace(name, value);
    EXPECT_EQ(ClientAddress(req, trusted), c.client) << c.peer << " " << (c.headers.empty() ? "" : c.headers[0].second);
  }
  // A prefix may have at most 32 bits for IPv4 and 128 for IPv6; a host name and an empty prefix
  // length are refused too.
  for (const char* bad : {"10.0.0.0/33", "example.org", "1.2.3.4/", "::/129"})
    EXPECT_FALSE(TTrustedProxies::IsNetwork(bad)) << bad;
}

TEST_F(GatewayHostile, MalformedHeadsAndOtherFormsAreRefusedWithAPage) {
  const std::string body = PostBody();
  const std::string len = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  // A complete and well-formed body, so that the 415 can only be for its type.
  const std::string multipart =
      "--b\r\nContent-Disposition: form-data; name=\"FR\"\r\n\r\na@b.c\r\n--b--\r\n";
  // Apart from the multipart row, each request is a good form post with one thing wrong in its
  // head. Most of these faults leave it unclear where the body ends or which host is meant, so
  // nothing may be stored.
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"multipart form", Head("POST", "/post.xp", "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                                      std::to_string(multipart.size()) + "\r\n") + multipart, 415},
      {"two Content-Lengths", Head("POST", "/post.xp", form + len + "Content-Length: 5\r\n") + body, 400},
      {"a header line without a colon", Head("POST", "/post.xp", form + len + "X-Broken header line\r\n") + body, 400},
      {"a Content-Length that is no number", Head("POST", "/post.xp", form + "Content-Length: 12x\r\n") + body, 400},
      {"Content-Length and chunked", Head("POST", "/post.xp", form + len + "Transfer-Encoding: chunked\r\n") + body, 400},
      {"two Host headers", Head("POST", "/post.xp", form + len + "Host: evil.example\r\n") + body, 400},
  };
  for (const auto& c : cases) {
    TRawClient cl(FPort);
    cl.Send(c.request);
    const std::string answer = cl.ReadAll(3s);
    EXPECT_EQ(Status(answer), c.status) << c.what << ": " << answer.substr(0, 400);
    EXPECT_NE(answer.find("</html>"), std::string::npos) << c.what;
    // The page must explain the refusal in its own words; text from a C++ exception in it would
    // mean that an error inside the gateway had reached the client.
    EXPECT_EQ(answer.find("exception"), std::string::npos) << c.what;
    EXPECT_EQ(answer.find("bad_function_call"), std::string::npos) << c.what;
  }
  EXPECT_EQ(Stored(), 0u);
}

TEST_F(GatewayHostile, PipelinedAndHalfClosedRequestsAreAllAnswered) {
  const auto post = [&](const std::string& subject) {
    const std::string body = PostBody({{"SUB", subject}});
    return Head("POST", "/post.xp",
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n") + body;
  };
  TRawClient cl(FPort);
  // All three requests go out in one write, and the end of input follows at once. The gateway must
  // still answer what it had received before that end, and then close, which is what lets
  // ReadAll() return early.
  cl.Send(post("First") + post("Second") + Head("GET", "/", ""));
  cl.HalfClose();
  const std::string answers = cl.ReadAll();
  EXPECT_EQ(Count(answers, "HTTP/1.1 200 OK\r\n"), 3u) << answers.substr(0, 2000);
  EXPECT_EQ(Count(answers, "Your article was posted"), 2u);
  // The group's heading stands in the list page only, so one hit shows that the GET behind the two
  // posts was answered too.
  EXPECT_EQ(Count(answers, "<h2>test.one</h2>"), 1u) << "the list, last";
  EXPECT_EQ(Stored(), 2u);
}
TEST_F(GatewayHostile, OneConnectionCarriesItsRequestsInTurnUpToItsLimit) {
  THttpLimits l;
  l.RequestsPerConnection = 40;
  Start(l);
  TRawClient cl(FPort);
  for (int i = 1; i <= 40; ++i) {
    ASSERT_TRUE(cl.Send(Head("GET", i % 2 ? "/" : "/rg_enter.xp", ""))) << i;
    // ReadAnswer() and not ReadAll(), as the connection stays open and ReadAll() would wait for a
    // close.
    const std::string answer = cl.ReadAnswer();
    ASSERT_EQ(Status(answer), 200) << "request " << i << ": " << answer.substr(0, 300);
    const bool last = i == 40;
    EXPECT_EQ(answer.find("Connection: close\r\n") != std::string::npos, last) << i;
    if (!last) {
      // `max` is what the connection still has left: 39 after the first answer, 1 after the
      // thirty-ninth. The fortieth says close instead.
      EXPECT_NE(answer.find("Keep-Alive: timeout=5, max=" + std::to_string(40 - i) + "\r\n"), std::string::npos) << i;
    }
  }
  EXPECT_TRUE(cl.ClosedUnanswered(2s)) << "the connection ends after its last request";
}

// Connections dealt out over several socket threads, with routes on the
// workers and on the socket threads mixed: each gets its answers in turn.
TEST_F(GatewayHostile, ConnectionsOnSeveralSocketThreadsAreEachAnsweredInTurn) {
  THttpLimits l;
  l.Threads = 3;
  Start(l);
  const auto post = [&](const std::string& subject) {
    const std::string body = PostBody({{"SUB", subject}}, true);
    return Head("POST", "/post.xp",
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n") + body;
  };
  std::vector<std::unique_ptr<TRawClient>> clients;
  for (int c = 0; c < 9; ++c) {
    clients.push_back(std::make_unique<TRawClient>(FPort));
    std::string requests;
    // Each post is followed by a GET for another page, so a quick GET that overtook the slower
    // post before it would show up as a wrong order.
    for (int i = 0; i < 4; ++i) requests += post("Conn " + std::to_string(c) + " no " + std::to_string(i)) + Head("GET", "/rg_enter.xp", "");
    ASSERT_TRUE(clients.back()->Send(requests));
    // Every connection has sent all it has before the first answer is read below, so the gateway
    // has all nine to deal with at once.
    clients.back()->HalfClose();
  }
  for (int c = 0; c < 9; ++c) {
    const std::string answers = clients[static_cast<std::size_t>(c)]->ReadAll();
    EXPECT_EQ(Count(answers, "HTTP/1.1 200 OK\r\n"), 8u) << c;
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      // Each search starts at the last hit, so finding the texts one after another proves their
      // order; an answer that came too early lies behind `at` and is not found.
      at = answers.find("Conn " + std::to_string(c) + " no " + std::to_string(i), at);
      ASSERT_NE(at, std::string::npos) << "connection " << c << ", preview " << i << " missing or out of turn";
      at = answers.find("Register with Corvalen", at);
      ASSERT_NE(at, std::string::npos) << "connection " << c << ": the page after preview " << i;
    }
  }
}

// Answers larger than the socket takes at once, to a client that reads them
// late, come whole and in turn, and the connection then carries the next request.
TEST_F(GatewayHostile, LargeAnswersReadLateComeWholeAndTheConnectionGoesOn) {
  std::string text;  // quotes, which the page escapes to six octets each: answers of some 2 MB
  for (int i = 0; i < 30000; ++i) text += "\"\"\"\"\"\"\"\"\"\"\n";
  // The small receive buffer keeps the client's side from taking in much of an answer, so the rest
  // has to wait at the gateway.
  TRawClient cl(FPort, 0, 4096);
  // Three, as the system's send buffer may take up to 4 MB at once.
  for (int i = 0; i < 3; ++i) {
    const std::string body = PostBody({{"BD", text + "Answer " + std::to_string(i)}}, true);
    // The form must stay within the 1 MiB a request may have. With 330,000 characters of text,
    // three octets for each would make 990,000 of the 1,048,576, so there is little room for more
    // lines.
    ASSERT_LT(body.size(), 1024u * 1024u);
    ASSERT_TRUE(cl.Send(Head("POST", "/post.xp", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                                     std::to_string(body.size()) + "\r\n") + body));
  }
  std::this_thread::sleep_for(300ms);  // the last answer waits on the gateway's side
  for (int i = 0; i < 3; ++i) {
    const std::string answer = cl.ReadAnswer();
    ASSERT_EQ(Status(answer), 200) << i << ": " << answer.substr(0, 300);
    // 300,000 quotes at six octets each make 1,800,000, so a shorter answer has lost part of the
    // text.
    EXPECT_GT(answer.size(), 6 * 300000u) << i;
    // The number stands at the very end of the text, so finding it shows both that the tail
    // arrived and that this is the answer whose turn it was.
    EXPECT_NE(answer.find("Answer " + std::to_string(i)), std::string::npos) << i;
  }
  cl.Send(Head("GET", "/", ""));
  EXPECT_EQ(Status(cl.ReadAnswer()), 200);
}

TEST_F(GatewayHostile, OneAddressGetsOnlyItsShareOfConnections) {
  THttpLimits l;
  l.ConnectionsPerAddress = 8;
  Start(l);
  std::vector<std::unique_ptr<TRawClient>> silent;
  // These send nothing at all: a connection counts towards the share from the moment it is taken,
  // not from its first request.
  for (int i = 0; i < 8; ++i) silent.push_back(std::make_unique<TRawClient>(FPort));
  std::this_thread::sleep_for(200ms);  // all taken
  TRawClient more(FPort);
  EXPECT_TRUE(more.ClosedUnanswered(2s)) << "the ninth connection from one address is closed at once";
  TRawClient other(FPort, INADDR_LOOPBACK + 1);  // 127.0.0.2
  ASSERT_TRUE(other.Ok());
  other.Send(Head("GET", "/", "Connection: close\r\n"));
  EXPECT_EQ(Status(other.ReadAll(5s)), 200) << "another address is served";
  silent.front()->Close();
  // Gives the gateway time to notice the close. Seven silent connections are then left, and the
  // next one is the eighth.
  std::this_thread::sleep_for(200ms);
  TRawClient again(FPort);
  again.Send(Head("GET", "/", "Connection: close\r\n"));
  EXPECT_EQ(Status(again.ReadAll(5s)), 200) << "a closed connection leaves room for another";
}

TEST_F(GatewayHostile, ControlBytesAndFoldedLinesInTheHeadAre400) {
  using namespace std::string_literals;
  // The NUL row needs the s suffix, as a plain literal would end at the NUL. The SOH row is
  // written in two pieces because "\x01b" would be read as the single octet 0x1b. The last row
  // shows that a tab and octets above 0x7f are still allowed.
  struct Case {
    const char* what;
    std::string header;
    int status;
  } cases[] = {
      {"NUL", "X-Note: a\0b\r\n"s, 400},
      {"SOH", "User-Agent: a\x01" "b\r\n", 400},
      {"ESC", "X-Note: \x1b[31m\r\n", 400},
      {"DEL", "X-Note: a\x7f\r\n", 400},
      {"a lone CR", "X-Note: a\rInjected: 1\r\n", 400},
      {"a control byte in the name", "X-N\x02ote: a\r\n", 400},
      {"a folded line", "X-Note: a\r\n  folded\r\n", 400},
      {"a folded line with a tab", "X-Note: a\r\n\tfolded: b\r\n", 400},
      {"a tab and 8-bit text", "X-Note: a\tb \xc3\xa9\r\n", 200},
  };
  std::size_t posted = 0;
  for (const auto& c : cases) {
    const std::string sub = "Case " + std::to_string(&c - cases);
    const std::string b = PostBody({{"SUB", sub}});
    TRawClient cl(FPort);
    // The header under test comes first and the rest of the request is in order, so a 400 can only
    // come from that header.
    cl.Send(Head("POST", "/post.xp",
                 c.header + "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(b.size()) + "\r\n") + b);
    const std::string answer = cl.ReadAll(3s);
    EXPECT_EQ(Status(answer), c.status) << c.what << ": " << answer.substr(0, 300);
    EXPECT_NE(answer.find("</html>"), std::string::npos) << c.what;
    posted += c.status == 200;
  }
  EXPECT_EQ(Stored(), posted);
}
}  // namespace
