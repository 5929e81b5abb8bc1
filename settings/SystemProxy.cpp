#include "settings/SystemProxy.h"

#include <proxy.h>

#include <memory>

#include "support/core/SharedLibrary.h"

namespace {

constexpr const char* kProxyLibraryName = "libproxy.so.1";

// libproxy's functions, from the library opened at run time: most runs never
// ask for the desktop's proxy before they post, if ever.
struct TProxyLibrary {
  explicit TProxyLibrary(const char* soname) : Library(soname) {
    Library.Take(New, "px_proxy_factory_new");
    Library.Take(GetProxies, "px_proxy_factory_get_proxies");
    Library.Take(FreeProxies, "px_proxy_factory_free_proxies");
    Library.Take(Free, "px_proxy_factory_free");
  }
  bool Ok() const { return Library.Ok(); }

  TSharedLibrary Library;
  decltype(&px_proxy_factory_new) New = nullptr;
  decltype(&px_proxy_factory_get_proxies) GetProxies = nullptr;
  decltype(&px_proxy_factory_free_proxies) FreeProxies = nullptr;
  decltype(&px_proxy_factory_free) Free = nullptr;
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

std::string ProxyFrom(const TProxyLibrary& px, const std::string& url) {
  // Without libproxy nothing tells of a proxy: direct.
  if (!px.Ok()) return {};
  const auto freeFactory = [&px](pxProxyFactory* f) { px.Free(f); };
  const std::unique_ptr<pxProxyFactory, decltype(freeFactory)> factory(px.New(), freeFactory);
  if (!factory) return {};
  const auto freeProxies = [&px](char** p) { px.FreeProxies(p); };
  const std::unique_ptr<char*, decltype(freeProxies)> proxies(px.GetProxies(factory.get(), url.c_str()), freeProxies);
  if (!proxies) return {};
  // The first that can be used, in libproxy's order of preference.
  for (char** p = proxies.get(); *p; ++p) {
    std::string proxy;
    if (CurlProxy(*p, proxy)) return proxy;
  }
  return {};
}

}  // namespace

std::string SystemProxyFor(const std::string& url) {
  // Opened once, and kept for the life of the process: a worker may still ask
  // while static objects are destroyed.
  static const TProxyLibrary* const px = new TProxyLibrary(kProxyLibraryName);
  return ProxyFrom(*px, url);
}

std::string SystemProxyFor(const std::string& url, const char* libproxyName) {
  const TProxyLibrary px(libproxyName);
  return ProxyFrom(px, url);
}
