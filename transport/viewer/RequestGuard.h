#pragma once
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <vector>

// Every request of the viewer's pages, and of their workers, goes past this
// one guard on the web profile: an answer page may load only its own file, a
// service page only from the service's origin. Nothing else leaves, whatever
// the page asks for (images, frames, scripts, fetch, WebSocket, prefetch,
// pings, service workers).
class TRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  // What an open viewer may load: a local file itself, or a remote address's
  // origin. Each Allow is ended by one Withdraw of the same address.
  void Allow(const QUrl& address);
  void Withdraw(const QUrl& address);
  bool Allows(const QUrl& url) const;

  // Told of each refused request.
  std::function<void(const QUrl& url)> Refused;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
  std::vector<QUrl> FAllowed;
};
