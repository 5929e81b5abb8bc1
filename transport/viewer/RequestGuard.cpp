/*
 * Keeps a list of allowed addresses and blocks each request that matches none of them; while the
 * list is empty, only data: and blob: URLs pass.
 */
#include "transport/viewer/RequestGuard.h"

#include <QWebEngineUrlRequestInfo>

#include <algorithm>

namespace {

bool SameOrigin(const QUrl& a, const QUrl& b) {
  // An absent port counts as 443 for https and 80 otherwise, so an https address without a port
  // matches the same host with :443.
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

void TRequestGuard::Allow(const QUrl& address) { FAllowed.push_back(address); }

void TRequestGuard::Withdraw(const QUrl& address) {
  const auto it = std::find(FAllowed.rbegin(), FAllowed.rend(), address);
  // Duplicates are kept, so one call removes one entry, the latest; a reverse iterator's base()
  // lies one past its element, hence std::next.
  if (it != FAllowed.rend()) FAllowed.erase(std::next(it).base());
}

bool TRequestGuard::Allows(const QUrl& url) const {
  // Made inside the page, nothing crosses the network for them.
  if (url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("blob")) return true;
  for (const QUrl& allowed : FAllowed) {
    if (allowed.isLocalFile()) {
      if (url.isLocalFile() && url.toLocalFile() == allowed.toLocalFile()) return true;
    } else if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
               SameOrigin(url, allowed)) {
      return true;
    }
  }
  return false;
}

void TRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (Allows(info.requestUrl())) return;
  info.block(true);
  if (Refused) Refused(info.requestUrl());
}
