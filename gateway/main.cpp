// corvalen-gateway: the posting service's side of the composer's conversation.
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>

#include "gateway/AccessLog.h"
#include "gateway/Admin.h"
#include "gateway/Article.h"
#include "gateway/CommandLine.h"
#include "gateway/Gateway.h"
#include "gateway/StateStore.h"

namespace {
// Stops taking connections and waits for the requests in progress; false
// when some still run after `grace`.
bool StopWithin(TGateway& gateway, std::chrono::seconds grace) {
  std::promise<void> stopped;
  auto done = stopped.get_future();
  std::thread stopper([&] {
    gateway.Stop();
    stopped.set_value();
  });
  if (done.wait_for(grace) != std::future_status::ready) {
    stopper.detach();
    return false;
  }
  stopper.join();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl;
  try {
    cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ECommandLine& e) {
    std::cerr << "corvalen-gateway: " << e.Message() << "\n";
    return 2;
  }
  if (cl.Help) {
    std::cout << UsageText();
    return 0;
  }
  if (cl.Version) {
    std::cout << "corvalen-gateway " << GATEWAY_VERSION << "\n";
    return 0;
  }
  if (!cl.Admin.empty()) {
    try {
      return RunAdmin(cl, std::cout, std::cerr);
    } catch (const Exception& e) {
      std::cerr << "corvalen-gateway: " << e.Message() << "\n";
      return 1;
    }
  }
  // Signals are taken by sigwait below, not by whichever thread they hit.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);  // there is nothing to reopen: the log is standard error
  cl.Options.AccessLog = WriteToStandardError;
  // Left alone, the allocator gives each of the route workers an arena of
  // its own as it first runs, and the resident memory creeps up for minutes
  // under a steady load; the socket threads and workers share a few instead.
  mallopt(M_ARENA_MAX, static_cast<int>(cl.Options.Limits.SocketThreads()) + 1);
  if (cl.Options.Domain.empty()) {
    cl.Options.Domain = MessageIdDomain();
    if (cl.Options.Domain.empty()) {
      cl.Options.Domain = FallbackMessageIdDomain;
      std::cerr << "corvalen-gateway: warning: this host has no dotted name, so Message-IDs end in @"
                << FallbackMessageIdDomain << " like every such install; give --domain NAME\n";
    }
  }
  try {
    TGateway gateway(cl.Options);
    const int port = gateway.Start(cl.ListenHost, cl.ListenPort);
    const std::string host = cl.ListenHost.find(':') != std::string::npos ? "[" + cl.ListenHost + "]" : cl.ListenHost;
    std::cout << "corvalen-gateway: listening on http://" << host << ":" << port << "/ (spool "
              << gateway.SpoolFolder() << ", state in "
              << (cl.Options.Database.empty() ? "the spool's " + std::string(SqliteStoreName) : "PostgreSQL")
              << (cl.Options.Nntp ? std::string(", posting to ") + (cl.Options.Nntp->Tls ? "nntps://" : "") +
                                        cl.Options.Nntp->Host + ":" + std::to_string(cl.Options.Nntp->Port) +
                                        (cl.Options.Nntp->StartTls ? " with STARTTLS" : "")
                                  : std::string())
              << ")" << std::endl;
    if (gateway.MetricsPort())
      std::cout << "corvalen-gateway: metrics on http://" << cl.Options.MetricsHost << ":" << gateway.MetricsPort()
                << "/metrics" << std::endl;
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (!StopWithin(gateway, std::chrono::seconds(kStopGraceSeconds))) {
      // A client too slow to finish in time is not worth a failed stop.
      std::cerr << "corvalen-gateway: stopped with requests still in progress after " << kStopGraceSeconds
                << " seconds" << std::endl;
      std::_Exit(0);
    }
  } catch (const Exception& e) {
    std::cerr << "corvalen-gateway: " << e.Message() << "\n";
    return 1;
  }
  return 0;
}
