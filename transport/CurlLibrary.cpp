#include "transport/CurlLibrary.h"

#include <string>

#include "support/core/ProgramError.h"
#include "support/core/SharedLibrary.h"
#include "transport/NetworkErrors.h"
#include "support/core/Texts.h"

namespace {

[[noreturn]] void RaiseMissing(const char* soname, const std::string& reason) {
  throw EInetError(FormatText(TrText("CurlLibrary", "The network library %1 could not be loaded: %2"), {soname, reason}));
}

}  // namespace

TCurlLibrary::TCurlLibrary(const char* soname) : FLibrary(std::make_unique<TSharedLibrary>(soname)) {
  TSharedLibrary& l = *FLibrary;
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_global_cleanup) globalCleanup = nullptr;
  l.Take(globalInit, "curl_global_init");
  l.Take(globalCleanup, "curl_global_cleanup");
  l.Take(EasyInit, "curl_easy_init");
  l.Take(EasyCleanup, "curl_easy_cleanup");
  l.Take(FEasySetopt, "curl_easy_setopt");
  l.Take(FEasyGetinfo, "curl_easy_getinfo");
  l.Take(MultiInit, "curl_multi_init");
  l.Take(MultiCleanup, "curl_multi_cleanup");
  l.Take(MultiAddHandle, "curl_multi_add_handle");
  l.Take(MultiRemoveHandle, "curl_multi_remove_handle");
  l.Take(MultiPerform, "curl_multi_perform");
  l.Take(MultiPoll, "curl_multi_poll");
  l.Take(MultiInfoRead, "curl_multi_info_read");
  l.Take(SlistAppend, "curl_slist_append");
  l.Take(SlistFreeAll, "curl_slist_free_all");
  l.Take(UrlInit, "curl_url");
  l.Take(UrlCleanup, "curl_url_cleanup");
  l.Take(UrlSet, "curl_url_set");
  l.Take(UrlGet, "curl_url_get");
  l.Take(Free, "curl_free");
  if (!l.Ok()) RaiseMissing(soname, l.Error());
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) RaiseMissing(soname, TrText("CurlLibrary", "its initialisation failed"));
  FGlobalCleanup = globalCleanup;
}

TCurlLibrary::~TCurlLibrary() {
  if (FGlobalCleanup) FGlobalCleanup();
}

void ReportRefusedOption(CURLoption option, CURLcode code) {
  ReportProgramError("libcurl refused option " + std::to_string(static_cast<int>(option)) + " (code " +
                     std::to_string(static_cast<int>(code)) + ")");
}

const TCurlLibrary& Curl() {
  // A constructor that raises leaves it to be tried again at the next call.
  static const TCurlLibrary* const curl = new TCurlLibrary(kCurlLibraryName);
  return *curl;
}
