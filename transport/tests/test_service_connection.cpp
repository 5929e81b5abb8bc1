/*
 * Runs the posting calls end to end against small servers on the loopback address and checks what
 * the user is told, what goes over the wire and what stays open. A test usually starts its server
 * first, points a TInetScope at it, and then drives InetPost, InetRead and InetCloseRequest in
 * that order, mostly through PostAndRead or FailureOf. Those calls take their settings from
 * process-wide state: ProgramConfig, InetTimeouts, InetUserAgent and the handler hooks. TRecorder
 * and the stop checks plug into the same hooks, so only one of each kind is active at a time, and
 * tests must not share a process in parallel.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>

#include "transport/CookieJar.h"
#include "transport/ServiceConnection.h"
#include "transport/NetworkErrors.h"
#include "transport/RedirectCheck.h"
#include "support/core/StrUtils.h"
#include "settings/ProgramConfig.h"
#include "tests/kit/SlowLookup.h"
#include "tests/kit/TestPeers.h"

using namespace peers;
using namespace std::chrono_literals;

namespace {

// Records every status text and progress report of the network layer.
struct TRecorder {
  std::vector<std::string> Statuses;
  std::vector<std::pair<std::int32_t, std::int32_t>> Progress;
  // Compared with each status text as a whole; left empty, it matches none of the texts in kFirst
  // and kNext.
  std::string StopAtStatus;
  // Zero-based index of the progress report at which to stop. SIZE_MAX is an index no run reaches,
  // so the default never stops.
  std::size_t StopAtProgress = SIZE_MAX;

  // The hooks keep this object's address, so a recorder must not be copied or moved and has to be
  // alive while requests run. Constructing another one takes the hooks over.
  TRecorder() {
    InetStatusHandler = [this](const std::string& text, bool& stop) {
      Statuses.push_back(text);
      stop = text == StopAtStatus;
    };
    InetProgressHandler = [this](std::int32_t done, std::int32_t total, bool& stop) {
      Progress.emplace_back(done, total);
      // The report is already stored when this runs, so size minus one is its own index: with
      // StopAtProgress 0 the first report stops the read, with 2 the third.
      stop = Progress.size() - 1 == StopAtProgress;
    };
  }
  // Leaves the list empty, so each call returns just the texts since the previous one and a test
  // can compare request by request.
  std::vector<std::string> TakeStatuses() { return std::exchange(Statuses, {}); }
};

// Established client connections of this process to a local port, from the
// kernel's table. Only sockets among our own descriptors count: another test
// process may serve on the same port number at the same time.
int ClientConnectionsTo(int port) {
  // Collects the socket inodes behind our descriptors, then counts the table rows that carry one
  // of them and point at the port.
  std::set<std::string> ours;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can vanish between the listing and this call, as other threads close theirs.
    // The error code turns that into a skipped entry instead of an exception.
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    // A link reads like socket:[12345]. The prefix is 8 characters and the closing bracket one
    // more, so 14 - 9 = 5 characters from position 8 give 12345.
    if (!ec && target.rfind("socket:[", 0) == 0) ours.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream in("/proc/net/tcp");
  std::string line;
  // The first row holds the column titles and would not parse as a connection.
  std::getline(in, line);
  // The table is read in pieces while it changes, so a line can come twice.
  std::set<std::string> open;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // State 01 is an established connection, and ports are in hexadecimal: 0100007F:1F90 means
    // port 8080. Testing the remote column picks the client's end; the server's end of the same
    // connection lives in this process too, but has the port in its local column.
    if (state == "01" && std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) == port && ours.count(inode))
      open.insert(inode);
  }
  return static_cast<int>(open.size());
}

// A stop asked for 200 ms into a post that would otherwise block for
// seconds ends it early, as a silent abort.
void PostStoppedAfterAMoment() {
  std::atomic<bool> stop{false};
  // The check refers to a flag local to this function, so a caller has to clear or replace it
  // before it sends another request.
  InetStopCheck = [&] { return stop.load(); };
  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(InetPost("/post.xp?x"), EAbort);
  // The bound leaves ample room above the 200 ms for a busy machine, yet stays under the 3 seconds
  // for which the slow server holds its answer back.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  stopper.join();
}

// The first two texts appear only when the handles and the connection are made anew; a request on
// kept handles gives kNext. Tests compare against these lists to tell whether a connection was
// reused, and one relies on the order of the first two entries.
const std::vector<std::string> kFirst = {"Initializing Internet services...", "Connecting...", "Initializing request...",
                                         "Sending request..."};
const std::vector<std::string> kNext = {"Initializing request...", "Sending request..."};

std::string PostAndRead(const std::string& request) {
  InetPost(request);
  std::string text;
  // InetRead returns false when a handler stopped it. The check waits until the request is closed,
  // and as it is not fatal the partial text still goes back to the caller.
  const bool whole = InetRead(text);
  InetCloseRequest();
  EXPECT_TRUE(whole);
  return text;
}

// The message of the failure of one post and read, or "" when none.
std::string FailureOf(const std::string& request) {
  try {
    PostAndRead(request);
  } catch (const Exception& e) {
    // The exception skipped the close in PostAndRead, so it is made up for here; otherwise the
    // failed request could still be open when the next one starts.
    InetCloseRequest();
    return e.Message();
  }
  return {};
}

TEST(ServiceConnection, StatusSequenceOfFirstAndSecondRequestAndTheWire) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  InetUserAgent = "Pellomar 1.0";
  TRecorder rec;

  EXPECT_EQ(PostAndRead("/post.xp?a=1&b=%20x"), "ok");
  EXPECT_EQ(rec.TakeStatuses(), kFirst);
  EXPECT_EQ(PostAndRead("/post.xp?c=2"), "ok");
  EXPECT_EQ(rec.TakeStatuses(), kNext);

  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 2u);
  const TSeenRequest& r = seen[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/post.xp");
  // The text after the question mark travels exactly as given: %20 is neither decoded nor escaped
  // again, which also gives the length of 10 checked below.
  EXPECT_EQ(r.Body, "a=1&b=%20x");
  EXPECT_EQ(r.HeaderCount("Content-Type"), 1u);
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  // An Expect header would ask the server for an interim answer before the form is sent, a
  // needless extra wait.
  EXPECT_EQ(r.HeaderCount("Expect"), 0u);
  EXPECT_EQ(r.Header("User-Agent"), "Pellomar 1.0");
  EXPECT_EQ(r.Header("Content-Length"), "10");
  EXPECT_EQ(seen[1].Body, "c=2");
  // The agent text is global, so it is set again for the tests that run later in this process.
  InetUserAgent = "Inet wrapper";
}

TEST(ServiceConnection, RequestTextSplitsAtTheFirstQuestionMark) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  PostAndRead("/post.xp");
  PostAndRead("/post.xp?x=1?y=2");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Path, "/post.xp");
  EXPECT_EQ(seen[0].Body, "");
  // A request without a question mark is still a POST with an explicit zero length, not a request
  // that lacks a body length.
  EXPECT_EQ(seen[0].Header("Content-Length"), "0");
  EXPECT_EQ(seen[1].Path, "/post.xp");
  EXPECT_EQ(seen[1].Body, "x=1?y=2");
}

TEST(ServiceConnection, OneConnectionServesManyPostsUntilTheProxyTextChanges) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  TRecorder rec;
  for (int i = 0; i < 5; ++i) PostAndRead("/post.xp?n=" + std::to_string(i));
  // One full sequence and four short ones: 4 + 4 * 2 = 12 texts. A reconnect anywhere in the loop
  // would add two more.
  EXPECT_EQ(rec.TakeStatuses().size(), kFirst.size() + 4 * kNext.size());

  // Mode 0 does not use the text, but a change still makes a new pair.
  EXPECT_EQ(ClientConnectionsTo(server.Port()), 1);
  ProgramConfig().SetProxyServer("unused.example:3128");
  PostAndRead("/post.xp?n=5");
  EXPECT_EQ(rec.TakeStatuses(), kFirst);
  EXPECT_EQ(ClientConnectionsTo(server.Port()), 1) << "the replaced connection is closed";
  PostAndRead("/post.xp?n=6");
  EXPECT_EQ(rec.TakeStatuses(), kNext);

  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 7u);
  // The client's port as the server saw it identifies the connection. Requests 0 to 4 share one,
  // and 5 and 6 share the one made after the proxy text changed.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(seen[i].RemotePort, seen[0].RemotePort) << i;
  EXPECT_NE(seen[5].RemotePort, seen[0].RemotePort);
  EXPECT_EQ(seen[6].RemotePort, seen[5].RemotePort);
}

TEST(ServiceConnection, ModeChangeMakesNewHandles) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  TRecorder rec;
  PostAndRead("/post.xp?a");
  ProgramConfig().AccessType = 2;
  PostAndRead("/post.xp?b");
  // Drops the texts of both earlier posts. What is left to prove is that going back to mode 0
  // opens new handles, too, rather than finding those of the first post again.
  rec.TakeStatuses();
  ProgramConfig().AccessType = 0;
  PostAndRead("/post.xp?c");
  EXPECT_EQ(rec.TakeStatuses(), kFirst);
}

TEST(ServiceConnection, ProgressOfEmptyAndLargeAnswers) {
  const std::size_t big = 50u * 1024 * 1024;
  TRecordingServer server([&](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "empty") {
      res.set_content("", "text/html");
      return;
    }
    std::string page(big, '\0');
    // The second term moves the pattern on by one in each block of 4096 bytes. Without it all
    // blocks would be equal, since 4096 * 7 is a multiple of 256, and a lost or swapped block
    // would go unnoticed: byte 0 is 0, byte 4096 is 1.
    for (std::size_t i = 0; i < big; ++i) page[i] = static_cast<char>(i * 7 + i / 4096);
    res.set_content(page, "application/octet-stream");
  });
  TInetScope scope(server.HostText());
  // The answer of 50 MB must fit under the limit, which is 16 MB unless a test raises it.
  ProgramConfig().MaxAnswerMB = 64;
  TRecorder rec;

  EXPECT_EQ(PostAndRead("/post.xp?empty"), "");
  // Even an empty answer gives both end reports, and the total is 1 rather than 0, so a percentage
  // can be computed without dividing by zero.
  EXPECT_EQ(rec.Progress, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {1, 1}}));

  rec.Progress.clear();
  const std::string page = PostAndRead("/post.xp?big");
  ASSERT_EQ(page.size(), big);
  // A step of 4093 lands three bytes earlier in each following block (offset 4093, then 4090), so
  // the sample covers different places in the blocks without comparing all 50 million bytes.
  for (std::size_t i = 0; i < big; i += 4093) ASSERT_EQ(page[i], static_cast<char>(i * 7 + i / 4096)) << i;
  // 0 of 1 first, then Done of Done+Available for pieces of at most 4096 bytes, 1 of 1 last.
  ASSERT_GT(rec.Progress.size(), big / 4096);
  EXPECT_EQ(rec.Progress.front(), (std::pair<std::int32_t, std::int32_t>{0, 1}));
  EXPECT_EQ(rec.Progress.back(), (std::pair<std::int32_t, std::int32_t>{1, 1}));
  std::int32_t previous = 0;
  // Leaves out the fixed first and last reports. The ones between must each add 1 to 4096 bytes,
  // so 50 MB takes at least 12800 of them.
  for (std::size_t i = 1; i + 1 < rec.Progress.size(); ++i) {
    const auto [done, total] = rec.Progress[i];
    ASSERT_GT(done, previous);
    ASSERT_LE(done - previous, 4096);
    ASSERT_GE(total, done);
    previous = done;
  }
  // The last piece report accounts for every byte, so none was read without being reported.
  EXPECT_EQ(static_cast<std::size_t>(previous), big);
}

// A slow answer in pieces reaches 100 % only when it is whole.
TEST(ServiceConnection, ProgressReachesTheEndOnlyWithTheWholeAnswer) {
  constexpr std::size_t kPieces = 6, kPieceSize = 3000;
  // The server calls content providers after its handler has returned, so this helper lives in the
  // test and not in the handler. Each call sends one piece of 3000 bytes whose letter follows from
  // the offset: 0 gives a, 3000 gives b.
  const auto provide = [](std::size_t offset, httplib::DataSink& sink) {
    std::this_thread::sleep_for(30ms);
    const std::string piece(kPieceSize, static_cast<char>('a' + offset / kPieceSize));
    return sink.write(piece.data(), piece.size());
  };
  TRecordingServer server([&](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "length") {
      res.set_content_provider(kPieces * kPieceSize, "text/html",
                               [&](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    } else {
      // No length is announced here, so the provider itself counts what it has sent and ends the
      // answer at 6 * 3000 = 18000 bytes. The counter must survive from call to call, hence the
      // mutable lambda.
      res.set_chunked_content_provider("text/html", [&, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        if (sent == kPieces * kPieceSize) {
          sink.done();
          return true;
        }
        sent += kPieceSize;
        // The counter has already moved on, so one piece is taken off again to get this piece's
        // offset: 3000 - 3000 = 0 for the first.
        return provide(sent - kPieceSize, sink);
      });
    }
  });
  TInetScope scope(server.HostText());
  for (const char* how : {"length", "chunked"}) {
    SCOPED_TRACE(how);
    TRecorder rec;
    EXPECT_EQ(PostAndRead(std::string("/post.xp?") + how).size(), kPieces * kPieceSize);
    ASSERT_GE(rec.Progress.size(), 3u);
    EXPECT_EQ(rec.Progress.back(), (std::pair<std::int32_t, std::int32_t>{1, 1}));
    int previous = 0;
    // The closing 1 of 1 is left out, as its done value of 1 would look like an unfinished answer
    // at 100 percent.
    for (std::size_t i = 0; i + 1 < rec.Progress.size(); ++i) {
      const auto [done, total] = rec.Progress[i];
      const int percent = MulDiv(done, 100, total);
      if (static_cast<std::size_t>(done) < kPieces * kPieceSize) {
        EXPECT_LT(percent, 100) << done << " of " << total;
      }
      // With the length announced the bar only moves forward.
      if (std::string_view(how) == "length") {
        // In chunks the total covers only what is known so far and may grow faster than the bytes
        // read, so there the percentage may fall back.
        EXPECT_GE(percent, previous) << done << " of " << total;
      }
      previous = percent;
    }
  }
}

// A post answered with a redirect is followed, as a browser does: the final
// page is the answer, and cookies set on the way are kept.
TEST(ServiceConnection, RedirectsAreFollowed) {
  TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/post.xp") {
      const int code = std::stoi(req.get_param_value("code"));
      res.status = code;
      res.set_header("Location", req.get_param_value("to"));
      // The cookie sits on the redirect itself, not on the final page, and its value names the
      // code, so a cookie left over from the case before cannot pass for this one.
      res.set_header("Set-Cookie", "CVREG=r" + std::to_string(code) + "; Path=/; Max-Age=3600");
      return;
    }
    if (req.path == "/loop") {
      res.status = 302;
      res.set_header("Location", "/loop");
      return;
    }
    res.set_content(req.method + " " + req.path + " " + req.body, "text/html");
  });
  TInetScope scope(server.HostText());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  // For 301, 302 and 303 the post turns into a GET without a body, hence the blank at the end of
  // the expected text. A 307 repeats method and form unchanged.
  const struct {
    int Code;
    std::string Answer;  // the final page: method, path, body
  } cases[] = {
      {303, "GET /done "},
      {302, "GET /done "},
      {301, "GET /done "},
      {307, "POST /done code=307&to=/done"},
  };
  for (const auto& c : cases) {
    const std::string body = "code=" + std::to_string(c.Code) + "&to=/done";
    EXPECT_EQ(PostAndRead("/post.xp?" + body), c.Answer) << c.Code;
    const auto seen = server.Seen();
    ASSERT_GE(seen.size(), 2u);
    // The last two requests seen belong to this case: the post, then the request the redirect led
    // to.
    EXPECT_EQ(seen[seen.size() - 2].Method, "POST");
    EXPECT_EQ(seen.back().Path, "/done");
    bool found = false;
    for (const auto& k : ReadCookieJar())
      if (k.Name == "CVREG") found = k.Value == "r" + std::to_string(c.Code);
    EXPECT_TRUE(found) << c.Code;
  }

  // A loop, and a redirect away from the web, end as failures that say so.
  const std::size_t before = server.Seen().size();
  EXPECT_EQ(FailureOf("/post.xp?code=302&to=/loop"), "The server redirected the request too many times, probably in a loop");
  EXPECT_EQ(server.Seen().size() - before, 6u);  // the post and five redirects
  for (const char* to : {"file:///etc/passwd", "dict://127.0.0.1:2628/d:x", "gopher://127.0.0.1/"})
    EXPECT_EQ(FailureOf(std::string("/post.xp?code=303&to=") + to),
              "The server redirected the request to an address that is neither http nor https; it was not followed")
        << to;
}

// A 307 or 308 sends the form again: only to the service itself, never to the
// site it names.
TEST(ServiceConnection, FormRedirectsToAnotherSiteAreNotFollowed) {
  TRecordingServer elsewhere;
  TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/post.xp") return res.set_content("here " + req.body, "text/html");
    res.status = std::stoi(req.get_param_value("code"));
    res.set_header("Location", req.get_param_value("to"));
  });
  TInetScope scope(server.HostText());
  // The same address on another port already counts as another site.
  const std::string other = "http://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/take";
  // This names the very server that was posted to, but as localhost instead of 127.0.0.1. The
  // refusal shows that sites are compared by the host as written, not by where the name leads.
  const std::string sameByName = "http://localhost:" + std::to_string(server.Port()) + "/take";
  const char* const refused = "The server redirected the form to another site; it was not sent there";
  for (const char* code : {"307", "308"}) {
    EXPECT_EQ(FailureOf(std::string("/post.xp?code=") + code + "&to=" + other), refused) << code;
    EXPECT_EQ(FailureOf(std::string("/post.xp?code=") + code + "&to=" + sameByName), refused) << code;
    EXPECT_EQ(PostAndRead(std::string("/post.xp?code=") + code + "&to=/mine"), std::string("here code=") + code + "&to=/mine");
  }
  // The error text alone would not do: the form must not have been sent before the refusal was
  // raised.
  EXPECT_TRUE(elsewhere.Seen().empty());
  // Without the form, a 303 may lead elsewhere, as a browser's would.
  EXPECT_EQ(PostAndRead("/post.xp?code=303&to=" + other), "ok");
  ASSERT_EQ(elsewhere.Seen().size(), 1u);
  EXPECT_EQ(elsewhere.Seen()[0].Method, "GET");
  EXPECT_EQ(elsewhere.Seen()[0].Body, "");
}

// Which redirects a post may follow, from an HTTPS service.
TEST(ServiceConnection, RedirectRules) {
  const TServiceAddress service = ParseServiceAddress("https://news.example.org");
  const std::string from = "https://news.example.org/post.xp";
  // Calls the rule directly, with no server involved; 0 means the redirect may be followed. Host
  // names compare without regard to case and port 443 equals no port, while 8443 is another site.
  // Leaving https is refused for every status listed, and for a 307 that reason is reported rather
  // than the change of site.
  const struct {
    long Status;
    const char* Location;
    std::uint32_t Refusal;
  } cases[] = {
      {303, "/done", 0},
      {303, "https://other.example/done", 0},
      {307, "/again", 0},
      {308, "https://NEWS.example.org:443/again", 0},
      {307, "https://other.example/again", kInetNotRedirected},
      {308, "https://news.example.org:8443/again", kInetNotRedirected},
      {302, "http://news.example.org/done", kInetHttpsToHttpRedirect},
      {307, "http://news.example.org/again", kInetHttpsToHttpRedirect},
      {301, "file:///etc/passwd", kInetRedirectSchemeChange},
      {302, "ftp://news.example.org/", kInetRedirectSchemeChange},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RedirectRefusal(c.Status, from, c.Location, service), c.Refusal) << c.Status << " " << c.Location;
}

TEST(ServiceConnection, AnAnswerOverTheLimitEndsThePostWithoutFillingTheMemory) {
  // 50 MB, with its length said up front or in chunks without one.
  constexpr std::size_t big = 50u << 20;
  TRecordingServer server([&](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "small") {
      // 1500 KB is 1,536,000 bytes: well under 16 MB, but over the 1 MB (1,048,576 bytes) set at
      // the end, so the same answer serves both as accepted and as refused.
      res.set_content(std::string(1500 * 1024, 'x'), "text/html");
    } else if (req.body == "length") {
      res.set_content(std::string(big, 'x'), "text/html");
    } else {
      // Captures by value because the provider runs after this handler has returned.
      res.set_chunked_content_provider("text/html", [=](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= big) {
          sink.done();
        } else {
          const std::string piece(1 << 20, 'x');
          sink.write(piece.data(), piece.size());
        }
        return true;
      });
    }
  });
  TInetScope scope(server.HostText());
  const std::string tooLarge = "The posting service's answer is larger than 16 MB and was not read; the article may have been posted";
  for (const char* body : {"length", "chunks"}) {
    EXPECT_EQ(FailureOf(std::string("/post.xp?") + body), tooLarge) << body;
    // The refused answer was left partly unread. A following post must get its own answer, not the
    // rest of the old one.
    EXPECT_EQ(PostAndRead("/post.xp?small").size(), 1500u * 1024) << "the next post after " << body;
  }
  // The limit is the setting's.
  ProgramConfig().MaxAnswerMB = 1;
  EXPECT_EQ(FailureOf("/post.xp?small"),
            "The posting service's answer is larger than 1 MB and was not read; the article may have been posted");
}

TEST(ServiceConnection, ErrorStatusPageIsTheAnswer) {
  TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("<h1>broken</h1>", "text/html");
  });
  TInetScope scope(server.HostText());
  // An HTTP error status raises nothing: the page comes back like any other answer, so the caller
  // can show what the service said.
  EXPECT_EQ(PostAndRead("/post.xp?x"), "<h1>broken</h1>");
}

TEST(ServiceConnection, StopAtEachStatusRaisesTheSilentAbort) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  for (const std::string& at : kFirst) {
    // Every round must begin without handles. Otherwise the second round would give only the short
    // sequence, and the stop at the connecting text would never come.
    TInetScope::Reset();
    TRecorder rec;
    rec.StopAtStatus = at;
    EXPECT_THROW(InetPost("/post.xp?x"), EAbort) << at;
    std::string text;
    EXPECT_THROW(InetRead(text), EInetError) << "no request stays open after " << at;
    // A stop while connecting leaves nothing open: the next request starts over.
    rec.StopAtStatus.clear();
    rec.TakeStatuses();
    EXPECT_EQ(PostAndRead("/post.xp?y"), "ok");
    // A stop at either of the first two texts comes before a connection exists, so the next
    // request runs the full sequence. A stop at the later two ends the request but keeps the
    // connection.
    const bool reopened = at == kFirst[0] || at == kFirst[1];
    EXPECT_EQ(rec.TakeStatuses(), reopened ? kFirst : kNext) << at;
  }
  // Only the completed requests reached the service.
  EXPECT_EQ(server.Seen().size(), kFirst.size());
}

TEST(ServiceConnection, StopWhileReading) {
  TRecordingServer server([](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(100000, 'x'), "text/html"); });
  TInetScope scope(server.HostText());
  TRecorder rec;
  // Report 0 comes before any data. Report 2 follows the second piece, so a stop there leaves 2 *
  // 4096 = 8192 bytes in the text.
  for (std::size_t at : {0u, 2u}) {
    rec.StopAtProgress = at;
    rec.Progress.clear();
    InetPost("/post.xp?x");
    // The old content shows that a read stopped at once still empties the caller's text.
    std::string text = "old";
    EXPECT_FALSE(InetRead(text));
    EXPECT_EQ(text.size(), at == 0 ? 0u : 2u * 4096u);
    InetCloseRequest();
  }
  // The stopped request's connection is not reused half-read; the next one works.
  rec.StopAtProgress = SIZE_MAX;
  EXPECT_EQ(PostAndRead("/post.xp?y").size(), 100000u);
}

TEST(ServiceConnection, StopCheckEndsAWaitForTheAnswer) {
  TRecordingServer server([](const httplib::Request&, httplib::Response& res) {
    // Longer than the 2 seconds the helper allows, so a post that merely waited for the answer
    // would fail the test.
    std::this_thread::sleep_for(3s);
    res.set_content("late", "text/html");
  });
  TInetScope scope(server.HostText());
  PostStoppedAfterAMoment();
  std::string text;
  EXPECT_THROW(InetRead(text), EInetError);
}

TEST(ServiceConnection, StopCheckEndsAWaitForTheNameLookup) {
  TRecordingServer server;
  TInetScope scope(kSlowName);
  PostStoppedAfterAMoment();
  // The abandoned lookup does not stand in the way of the next request.
  scope.SetHost(server.HostText());
  // The check left by the helper refers to a flag that is gone and that had asked for a stop; it
  // has to be removed before the next post.
  InetStopCheck = nullptr;
  EXPECT_EQ(PostAndRead("/post.xp?y"), "ok");
}

TEST(ServiceConnection, ReadWithoutRequest) {
  // No connection is attempted in this test, so nothing needs to listen at this address.
  TInetScope scope("127.0.0.1:1");
  std::string text;
  try {
    InetRead(text);
    FAIL();
  } catch (const EInetError& e) {
    EXPECT_EQ(e.Message(), "No request opened for reading");
  }
}

TEST(ServiceConnection, FailuresGiveTheTableSentences) {
  // A port nobody listens on.
  const int closedPort = FreePort();
  // Accepts, then never says a word.
  TRawServer silent([](int fd) {
    ReadRequestHead(fd);
    // Holds the connection open past the stall limit of 1 second set below. Closing sooner would
    // give the sentence for a terminated connection instead of the timeout.
    std::this_thread::sleep_for(2500ms);
  });
  // Reads the request, then resets the connection.
  TRawServer resetting([](int fd) {
    ReadRequestHead(fd);
    // Makes the close a reset rather than an orderly end, which is what sets this case apart from
    // the mute server's.
    TRawServer::ResetOnClose(fd);
  });
  // Promises more than it sends, then closes.
  TRawServer shortAnswer([](int fd) {
    ReadRequestHead(fd);
    // Announces 1000 bytes and sends 9, so the client can tell that the answer was cut off.
    const std::string a = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this";
    ::send(fd, a.data(), a.size(), 0);
  });
  // Closes without any answer.
  TRawServer mute([](int fd) { ReadRequestHead(fd); });
  // Answers something that is not HTTP.
  TRawServer notHttp([](int fd) {
    ReadRequestHead(fd);
    const std::string a = "220 hello, this is no web server\r\n";
    ::send(fd, a.data(), a.size(), 0);
  });

  TInetScope scope("127.0.0.1:1");
  InetTimeouts.StallSeconds = 1;
  // The first two cases fail before anything is sent, so their sentences must not suggest that an
  // article may have been posted.
  const struct {
    std::string Host;
    const char* Message;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(closedPort), "The attempt to connect to the server failed"},
      {"no-such-host.invalid", "The server name could not be resolved"},
      // Once the form has gone out, the service may have taken it.
      {silent.HostText(), "The request has timed out; the article may have been posted"},
      {resetting.HostText(), "The connection with the server has been reset; the article may have been posted"},
      {shortAnswer.HostText(), "The connection with the server has been terminated; the article may have been posted"},
      {mute.HostText(), "The connection with the server has been terminated; the article may have been posted"},
      {notHttp.HostText(), "The server response could not be parsed"},
  };
  for (const auto& c : cases) {
    scope.SetHost(c.Host);
    EXPECT_EQ(FailureOf("/post.xp?x=1"), c.Message) << c.Host;
  }
}

// An answer that trickles never stalls, but the whole of it has a limit: a
// send's says the article may have been posted, a preview's does not.
TEST(ServiceConnection, ATricklingAnswerEndsAtTheOverallLimit) {
  // Declared before the server, so it outlives the server whose handler reads it.
  std::atomic<bool> done{false};
  TRawServer trickle([&](int fd) {
    ReadRequestHead(fd);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // At most 200 bytes in 20 seconds out of 100000 announced: the answer cannot complete, while
    // gaps of 100 ms stay well inside the stall limit of 1 second.
    for (int i = 0; i < 200 && !done; ++i) {
      // The send fails once the client has hung up, which ends the handler. MSG_NOSIGNAL keeps
      // that from killing the test process with SIGPIPE.
      if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(100ms);
    }
  });
  TInetScope scope(trickle.HostText());
  InetTimeouts.StallSeconds = 1;
  InetTimeouts.SendSeconds = 2;
  InetTimeouts.PreviewSeconds = 1;
  const struct {
    const char* Request;
    const char* Message;
    std::chrono::seconds Limit;
  } cases[] = {
      {"/post.xp?NAME=a&DOSEND=Send", "The request has timed out; the article may have been posted", 2s},
      {"/post.xp?NAME=a&DOPREV=Preview", "The request has timed out", 1s},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf(c.Request), c.Message) << c.Request;
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound proves that the overall limit ended the request; for the send it lies above
    // the stall limit of 1 second.
    EXPECT_GE(took, c.Limit) << c.Request;
    EXPECT_LT(took, c.Limit + 3s) << c.Request;
  }
  // Lets a handler that is still trickling finish now instead of after its full 20 seconds.
  done = true;
}

TEST(ServiceConnection, ProxyModes) {
  TTinyproxy proxy;
  ASSERT_TRUE(proxy.Running());
  TRecordingServer server;
  TInetScope scope(server.HostText());
  // Set for all cases, so the direct one proves that mode 0 ignores the environment.
  TScopedEnv envProxy("http_proxy", "http://" + proxy.Address());

  const struct {
    std::uint8_t Mode;
    std::string Proxy;
    std::optional<std::string> NoProxy;  // the environment's no_proxy
    bool ThroughProxy;
  } cases[] = {
      {1, proxy.Address(), std::nullopt, true},
      {1, proxy.Address(), "127.0.0.1", true},  // the named proxy for every host
      {0, proxy.Address(), std::nullopt, false},  // direct, the environment's proxy ignored
      {2, "", std::nullopt, true},                // the desktop's proxy (here the environment's)
      {2, "", "127.0.0.1", false},                // and its exceptions
  };
  for (const auto& c : cases) {
    TScopedEnv noProxy("no_proxy", c.NoProxy);
    ProgramConfig().AccessType = c.Mode;
    ProgramConfig().SetProxyServer(c.Proxy);
    // The second post runs on kept handles and must take the same route as the first.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PostAndRead("/post.xp?m=" + std::to_string(c.Mode)), "ok");
    const auto seen = server.Seen();
    ASSERT_GE(seen.size(), 2u);
    for (std::size_t i = seen.size() - 2; i < seen.size(); ++i) {
      // A proxy adds a Via header to what it forwards, so its presence at the server tells which
      // way the request came.
      EXPECT_EQ(!seen[i].Header("Via").empty(), c.ThroughProxy) << int(c.Mode) << " " << c.Proxy << " "
                                                                << c.NoProxy.value_or("-");
      EXPECT_EQ(seen[i].Body, "m=" + std::to_string(c.Mode));
      EXPECT_EQ(seen[i].HeaderCount("Content-Type"), 1u);
    }
  }
}

// A dead proxy is named, never its login; the service is not blamed.
TEST(ServiceConnection, AProxyThatCannotBeReachedIsNamed) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  const std::string dead = "127.0.0.1:" + std::to_string(FreePort());
  // Shown is the proxy as the message names it: user and password are cut out of the address,
  // while the scheme stays if it was given.
  const struct {
    std::uint8_t Mode;
    std::string Proxy, Environment, Shown;
  } cases[] = {
      {1, dead, "", dead},
      {1, "http://ann:secret@" + dead, "", "http://" + dead},
      {2, "", "http://" + dead, "http://" + dead},
  };
  for (const auto& c : cases) {
    TScopedEnv env("http_proxy", c.Environment.empty() ? std::nullopt : std::optional<std::string>(c.Environment));
    ProgramConfig().AccessType = c.Mode;
    ProgramConfig().SetProxyServer(c.Proxy);
    EXPECT_EQ(FailureOf("/post.xp?x=1"), "The proxy server " + c.Shown + " could not be reached") << c.Proxy;
  }
  EXPECT_TRUE(server.Seen().empty());
  ProgramConfig().AccessType = 0;
  TInetScope::Reset();
  // The same dead address, now as the service itself and without a proxy, must give the ordinary
  // connection failure.
  scope.SetHost(dead);
  EXPECT_EQ(FailureOf("/post.xp?x=1"), "The attempt to connect to the server failed");
}

TEST(ServiceConnection, UseProxyWithoutAProxyFailsAndSendsNothing) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  // A text of blanks counts as no proxy, just like an empty one. Neither may fall back to a direct
  // connection.
  for (const char* text : {"", "  "}) {
    ProgramConfig().AccessType = 1;
    ProgramConfig().SetProxyServer(text);
    EXPECT_EQ(FailureOf("/post.xp?x=1"), kEmptyProxyText) << "'" << text << "'";
  }
  EXPECT_TRUE(server.Seen().empty());
  // Once a proxy mode that needs none is chosen, the post goes.
  ProgramConfig().AccessType = 0;
  EXPECT_EQ(PostAndRead("/post.xp?x=1"), "ok");
}

TEST(ServiceConnection, CookiesComeFromAndGoToTheJar) {
  TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "register") res.set_header("Set-Cookie", "CVREG=abc; Path=/; Max-Age=3600");
    res.set_content("ok", "text/html");
  });
  TInetScope scope(server.HostText());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  EXPECT_FALSE(InetCookieExists(url, "CVREG"));

  PostAndRead("/post.xp?register");
  EXPECT_TRUE(InetCookieExists(url, "CVREG"));
  EXPECT_FALSE(InetCookieExists(url, "OTHER"));
  struct stat st {};
  ASSERT_EQ(::stat(CookieJarPath().c_str(), &st), 0);
  // The jar holds login cookies, so only its owner may read or write it. The mask strips the file
  // type from the mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Finding the directory at position 0 means the path starts with it: the test works on its own
  // jar and not on the user's.
  EXPECT_EQ(CookieJarPath().rfind(scope.DataDir(), 0), 0u);

  // A cookie the web view stores between requests is sent and survives.
  TCookie c;
  c.Domain = "127.0.0.1";
  c.Name = "VIEW";
  c.Value = "1";
  // Goes into the jar without passing through the open connection, so the next post sends it only
  // if the jar is consulted again for each request.
  ASSERT_TRUE(StoreCookie(c));
  PostAndRead("/post.xp?next");
  const std::string sent = server.Seen().back().Header("Cookie");
  EXPECT_NE(sent.find("CVREG=abc"), std::string::npos) << sent;
  EXPECT_NE(sent.find("VIEW=1"), std::string::npos) << sent;
  // One the web view removes is no longer sent.
  c.Expires = 1;
  ASSERT_TRUE(StoreCookie(c));
  PostAndRead("/post.xp?again");
  const std::string sentAgain = server.Seen().back().Header("Cookie");
  EXPECT_EQ(sentAgain.find("VIEW="), std::string::npos) << sentAgain;
  EXPECT_NE(sentAgain.find("CVREG=abc"), std::string::npos) << sentAgain;
  c.Expires = 0;
  // Closing does not write stale cookies over the jar.
  c.Name = "LATE";
  ASSERT_TRUE(StoreCookie(c));
  // LATE was stored after the last post, so a close that wrote back the connection's own set of
  // cookies would lose it.
  InetClose();
  EXPECT_TRUE(InetCookieExists(url, "LATE"));
  EXPECT_TRUE(InetCookieExists(url, "CVREG"));
}

// The service's cookies follow a browser's rules: one without an expiry lasts
// the run and is not written down, one the service deletes is gone.
TEST(ServiceConnection, ServiceCookiesKeepABrowsersRules) {
  TRecordingServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.body == "set") {
      res.set_header("Set-Cookie", "CVREG=abc; Path=/; Max-Age=3600");
      // Added as a second header of the same name, because each cookie needs a Set-Cookie line of
      // its own.
      res.headers.emplace("Set-Cookie", "SESSION=s; Path=/");
    } else if (req.body == "delete") {
      res.set_header("Set-Cookie", "CVREG=; Path=/; Max-Age=0");
    }
    res.set_content("ok", "text/html");
  });
  TInetScope scope(server.HostText());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  // Reads the file afresh on every call, to tell what is on disk from what InetCookieExists finds
  // in the running program.
  const auto fileText = [] {
    std::ifstream in(CookieJarPath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };

  PostAndRead("/post.xp?set");
  EXPECT_TRUE(InetCookieExists(url, "SESSION"));
  EXPECT_EQ(fileText().find("SESSION"), std::string::npos) << fileText();
  EXPECT_NE(fileText().find("CVREG"), std::string::npos) << fileText();
  // Sent again within the run, also on a new connection.
  InetClose();
  PostAndRead("/post.xp?next");
  EXPECT_NE(server.Seen().back().Header("Cookie").find("SESSION=s"), std::string::npos);

  // The service answers with Max-Age=0, which expires the cookie at once. It must leave the file
  // as well, and the session cookie must stay.
  PostAndRead("/post.xp?delete");
  EXPECT_FALSE(InetCookieExists(url, "CVREG"));
  EXPECT_EQ(fileText().find("CVREG"), std::string::npos) << fileText();
  EXPECT_TRUE(InetCookieExists(url, "SESSION"));
}

// A jar that cannot be read is reported, not taken for "not registered".
TEST(ServiceConnection, CookieProbeRaisesWhenTheJarCannotBeRead) {
  TRecordingServer server;
  TInetScope scope(server.HostText());
  // A directory in the jar's place cannot be read as a file whatever the user's rights, so this
  // works for root too, where taking away permissions would not.
  std::filesystem::create_directory(CookieJarPath());
  EXPECT_THROW(InetCookieExists("http://127.0.0.1/", "CVREG"), EOSError);
}

}  // namespace
