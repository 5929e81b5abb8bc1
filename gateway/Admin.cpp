#include "gateway/Admin.h"

#include <sys/stat.h>

#include <ostream>

#include "gateway/Spool.h"
#include "gateway/StateStore.h"
#include "gateway/UtcTime.h"

namespace {
std::string When(std::time_t t) { return FormatUtc(t, "%Y-%m-%dT%H:%M:%SZ"); }

constexpr std::size_t kShownHash = 16;  // as the access log names a registration
}  // namespace

int RunAdmin(const TCommandLine& cl, std::ostream& out, std::ostream& err) {
  const TGatewayOptions& o = cl.Options;
  const std::string folder = o.SpoolFolder.empty() ? DefaultSpoolFolder() : o.SpoolFolder;
  struct stat st{};
  // A mistyped folder must not quietly become a new, empty store.
  if (o.Database.empty() && ::stat((folder + "/" + SqliteStoreName).c_str(), &st) != 0) {
    err << "corvalen-gateway: there is no store in " << folder << " (no " << SqliteStoreName
        << "); give the gateway's --spool or --database\n";
    return 1;
  }
  const auto store = OpenStateStore(o.Database, folder, o.Clock);
  const std::time_t now = store->Now();
  const std::string& command = cl.Admin.at(0);
  if (command == "list-registrations") {
    out << "hash\tcreated\tlast-used\texpires\tstate\tname\temail\n";
    for (const auto& r : store->ListRegistrations()) {
      const char* state = r.Revoked ? "revoked" : r.Expires <= now ? "expired" : "active";
      out << r.CookieHash.substr(0, kShownHash) << '\t' << When(r.Created) << '\t' << When(r.LastUsed) << '\t'
          << When(r.Expires) << '\t' << state << '\t' << r.Name << '\t' << r.Email << '\n';
    }
    return 0;
  }
  if (command == "revoke") {
    const TRevokeResult r = store->Revoke(cl.Admin.at(1), now);
    if (r.Revoked) {
      out << "revoked " << r.Matches[0].substr(0, kShownHash) << "\n";
      return 0;
    }
    if (r.Matches.empty()) {
      err << "corvalen-gateway: no registration's hash starts with " << cl.Admin.at(1) << "\n";
    } else {
      err << "corvalen-gateway: " << r.Matches.size() << " registrations start with " << cl.Admin.at(1)
          << "; give more digits:\n";
      for (const auto& m : r.Matches) err << "  " << m << "\n";
    }
    return 1;
  }
  const TPruneResult p = store->Prune(now, true, ResendWindowSeconds);
  out << "pruned " << p.Registrations << " expired registrations, " << p.Events << " old counts, " << p.ResendKeys
      << " old resend keys\n";
  return 0;
}
