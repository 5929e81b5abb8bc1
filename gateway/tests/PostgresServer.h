#pragma once
// A private PostgreSQL 15 for tests and benchmarks: initdb and pg_ctl from
// Debian's postgresql-15 on a free loopback port, its data and socket in a
// temporary folder, run as the postgres user when the tests run as root.
// Connections over TCP need a password, which PGPASSFILE (set by Start) holds.
// Never the machine's own cluster.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gateway/tests/InnServer.h"

class TPostgresServer {
public:
  static constexpr const char* Bin = "/usr/lib/postgresql/15/bin";
  static constexpr const char* Password = "gateway-test-secret";

  TPostgresServer() = default;
  TPostgresServer(const TPostgresServer&) = delete;
  TPostgresServer& operator=(const TPostgresServer&) = delete;
  ~TPostgresServer() { Stop(); }

  // Empty on success, else why it could not start. `durable`: fsync as in
  // production (benchmarks); tests go without.
  std::string Start(bool durable = false) {
    if (::access((std::string(Bin) + "/pg_ctl").c_str(), X_OK) != 0)
      return "PostgreSQL 15 is not installed (Debian package postgresql-15)";
    char tmpl[] = "/tmp/gateway-pg.XXXXXX";
    if (!::mkdtemp(tmpl)) return "cannot make a folder for PostgreSQL";
    FRoot = tmpl;
    ::chmod(FRoot.c_str(), 0755);
    const std::string data = FRoot + "/data", sock = FRoot + "/socket";
    ::mkdir(data.c_str(), 0700);
    ::mkdir(sock.c_str(), 0755);
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (!pw) return "there is no postgres user to run PostgreSQL as";
      if (::chown(data.c_str(), pw->pw_uid, pw->pw_gid) != 0 || ::chown(sock.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        return "cannot give the folder to the postgres user";
      FAs = "runuser -u postgres -- ";
    }
    {
      std::ofstream pw(FRoot + "/pwfile");
      pw << Password << "\n";
    }
    ::chmod((FRoot + "/pwfile").c_str(), 0644);  // initdb as postgres reads it; removed right after
    FPort = TInnServer::FreePort();
    const std::string log = FRoot + "/log";
    if (!Run(std::string(Bin) + "/initdb -D " + data + " -U postgres --pwfile=" + FRoot +
             "/pwfile --auth-local=trust --auth-host=scram-sha-256 --no-sync -E UTF8 --locale=C.UTF-8"))
      return "initdb failed: " + ReadAll(FRoot + "/run.out");
    ::unlink((FRoot + "/pwfile").c_str());
    const std::string opts = "-p " + std::to_string(FPort) + " -k " + sock +
                             " -c listen_addresses=127.0.0.1 -c max_connections=200" +
                             (durable ? "" : " -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    if (!Run(std::string(Bin) + "/pg_ctl -D " + data + " -l " + sock + "/server.log -w -t 60 -o '" + opts + "' start"))
      return "pg_ctl start failed: " + ReadAll(FRoot + "/run.out") + ReadAll(sock + "/server.log");
    FRunning = true;
    // libpq reads the password from here, as a gateway's operator sets it up.
    const std::string passfile = FRoot + "/pgpass";
    {
      std::ofstream pf(passfile);
      pf << "127.0.0.1:" << FPort << ":*:postgres:" << Password << "\n";
    }
    ::chmod(passfile.c_str(), 0600);
    ::setenv("PGPASSFILE", passfile.c_str(), 1);
    return {};
  }

  void Stop() {
    if (FRoot.empty()) return;
    if (FRunning) Run(std::string(Bin) + "/pg_ctl -D " + FRoot + "/data -m immediate -w stop");
    std::system(("rm -rf '" + FRoot + "'").c_str());
    FRoot.clear();
    FRunning = false;
  }

  // Makes a fresh database; empty on success.
  std::string CreateDatabase(const std::string& name) {
    return Sql("CREATE DATABASE " + name) ? std::string() : "CREATE DATABASE failed: " + ReadAll(FRoot + "/run.out");
  }
  // Runs SQL as the superuser over the socket; true when it worked.
  bool Sql(const std::string& sql, const std::string& database = "postgres") {
    return Run("/usr/bin/psql -X -q -v ON_ERROR_STOP=1 -h " + FRoot + "/socket -p " + std::to_string(FPort) +
               " -U postgres -d " + database + " -c \"" + sql + "\"");
  }

  // The URL a gateway is given: TCP with the password from PGPASSFILE.
  std::string Url(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(FPort) + "/" + database;
  }
  int Port() const { return FPort; }

private:
  bool Run(const std::string& cmd) const {
    return std::system((FAs + cmd + " > " + FRoot + "/run.out 2>&1").c_str()) == 0;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string FRoot, FAs;
  int FPort = 0;
  bool FRunning = false;
};
