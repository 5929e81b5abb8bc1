#include "transport/CurlLibrary.h"

#include <atomic>
#include <mutex>
#include <string>

#include "support/core/SharedLibrary.h"
#include "transport/NetworkErrors.h"

namespace {

[[noreturn]] void RaiseMissing(const char* soname, const std::string& reason) {
  throw EInetError(std::string("The network library ") + soname + " could not be loaded: " + reason);
}

// The symbol, typed as the member it goes into.
template <typename F>
void Take(TSharedLibrary& library, const char* soname, F& into, const char* name) {
  into = library.Symbol<F>(name);
  if (!into) RaiseMissing(soname, library.Error());
}

}  // namespace

TCurlLibrary::TCurlLibrary(const char* soname) : FLibrary(std::make_unique<TSharedLibrary>(soname)) {
  TSharedLibrary& l = *FLibrary;
  if (!l.Ok()) RaiseMissing(soname, l.Error());
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_global_cleanup) globalCleanup = nullptr;
  Take(l, soname, globalInit, "curl_global_init");
  Take(l, soname, globalCleanup, "curl_global_cleanup");
  Take(l, soname, EasyInit, "curl_easy_init");
  Take(l, soname, EasyCleanup, "curl_easy_cleanup");
  Take(l, soname, FEasySetopt, "curl_easy_setopt");
  Take(l, soname, FEasyGetinfo, "curl_easy_getinfo");
  Take(l, soname, MultiInit, "curl_multi_init");
  Take(l, soname, MultiCleanup, "curl_multi_cleanup");
  Take(l, soname, MultiAddHandle, "curl_multi_add_handle");
  Take(l, soname, MultiRemoveHandle, "curl_multi_remove_handle");
  Take(l, soname, MultiPerform, "curl_multi_perform");
  Take(l, soname, MultiPoll, "curl_multi_poll");
  Take(l, soname, MultiInfoRead, "curl_multi_info_read");
  Take(l, soname, SlistAppend, "curl_slist_append");
  Take(l, soname, SlistFreeAll, "curl_slist_free_all");
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) RaiseMissing(soname, "its initialisation failed");
  FGlobalCleanup = globalCleanup;
}

TCurlLibrary::~TCurlLibrary() {
  if (FGlobalCleanup) FGlobalCleanup();
}

const TCurlLibrary& Curl() {
  static std::atomic<const TCurlLibrary*> loaded{nullptr};
  static std::mutex opening;
  if (const TCurlLibrary* curl = loaded.load(std::memory_order_acquire)) return *curl;
  const std::lock_guard lock(opening);
  if (!loaded.load(std::memory_order_relaxed)) loaded.store(new TCurlLibrary(kCurlLibraryName), std::memory_order_release);
  return *loaded.load(std::memory_order_relaxed);
}
