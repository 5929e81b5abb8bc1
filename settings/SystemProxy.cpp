#include "settings/SystemProxy.h"

#include <proxy.h>

#include <memory>

namespace {

struct TFactoryFree {
  void operator()(pxProxyFactory* f) const { px_proxy_factory_free(f); }
};
struct TProxiesFree {
  void operator()(char** p) const { px_proxy_factory_free_proxies(p); }
};

// libproxy's answer as libcurl spells it; false for a kind libcurl cannot use.
bool CurlProxy(std::string proxy, std::string& out) {
  if (proxy.rfind("direct://", 0) == 0) {
    out.clear();
    return true;
  }
  // The environment's "host:port" comes back as it was written: HTTP to libcurl too.
  if (proxy.find("://") == std::string::npos) {
    out = proxy;
    return true;
  }
  if (proxy.rfind("socks://", 0) == 0) proxy.replace(0, 5, "socks5");
  for (const char* scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"})
    if (proxy.rfind(scheme, 0) == 0) {
      out = proxy;
      return true;
    }
  return false;
}

}  // namespace

std::string SystemProxyFor(const std::string& url) {
  const std::unique_ptr<pxProxyFactory, TFactoryFree> factory(px_proxy_factory_new());
  if (!factory) return {};
  const std::unique_ptr<char*, TProxiesFree> proxies(px_proxy_factory_get_proxies(factory.get(), url.c_str()));
  if (!proxies) return {};
  // The first that can be used, in libproxy's order of preference.
  for (char** p = proxies.get(); *p; ++p) {
    std::string proxy;
    if (CurlProxy(*p, proxy)) return proxy;
  }
  return {};
}
