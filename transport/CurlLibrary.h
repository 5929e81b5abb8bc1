#pragma once
#include <curl/curl.h>

#include <concepts>
#include <memory>
#include <type_traits>

class TSharedLibrary;

// The libcurl functions the connection calls, from the library opened at run
// time: linked, libcurl and its chain (TLS, Kerberos, LDAP, SSH) would be
// loaded at every start, although most runs post late or never.
class TCurlLibrary {
public:
  // Opens the library by its file name and takes its functions; raises
  // EInetError naming the library and the reason when it or one of them is
  // missing, or when it cannot be initialised.
  explicit TCurlLibrary(const char* soname);
  ~TCurlLibrary();
  TCurlLibrary(const TCurlLibrary&) = delete;
  TCurlLibrary& operator=(const TCurlLibrary&) = delete;

  decltype(&curl_easy_init) EasyInit;
  decltype(&curl_easy_cleanup) EasyCleanup;
  decltype(&curl_multi_init) MultiInit;
  decltype(&curl_multi_cleanup) MultiCleanup;
  decltype(&curl_multi_add_handle) MultiAddHandle;
  decltype(&curl_multi_remove_handle) MultiRemoveHandle;
  decltype(&curl_multi_perform) MultiPerform;
  decltype(&curl_multi_poll) MultiPoll;
  decltype(&curl_multi_info_read) MultiInfoRead;
  decltype(&curl_slist_append) SlistAppend;
  decltype(&curl_slist_free_all) SlistFreeAll;
  decltype(&curl_url) UrlInit;
  decltype(&curl_url_cleanup) UrlCleanup;
  decltype(&curl_url_set) UrlSet;
  decltype(&curl_url_get) UrlGet;
  decltype(&curl_free) Free;

  // curl_easy_setopt takes its value through "...", where nothing checks it
  // against the option. A number goes as the type of the option's class (long
  // or curl_off_t), a pointer only to an option of its kind; any other pair is
  // refused as libcurl refuses an unknown option.
  template <std::integral T>
  [[nodiscard]] CURLcode EasySetopt(CURL* h, CURLoption option, T value) const {
    switch (OptionClass(option)) {
      case CURLOPTTYPE_LONG: return FEasySetopt(h, option, static_cast<long>(value));
      case CURLOPTTYPE_OFF_T: return FEasySetopt(h, option, static_cast<curl_off_t>(value));
      default: return CURLE_BAD_FUNCTION_ARGUMENT;
    }
  }
  template <typename T>
    requires std::is_pointer_v<T>
  [[nodiscard]] CURLcode EasySetopt(CURL* h, CURLoption option, T value) const {
    constexpr bool function = std::is_function_v<std::remove_pointer_t<T>>;
    const int kind = OptionClass(option);
    const bool fits = function ? kind == CURLOPTTYPE_FUNCTIONPOINT
                               : kind == CURLOPTTYPE_OBJECTPOINT || kind == CURLOPTTYPE_BLOB;
    return fits ? FEasySetopt(h, option, value) : CURLE_BAD_FUNCTION_ARGUMENT;
  }

  // curl_easy_getinfo likewise: the answer's type must be the one its class
  // names.
  template <typename T>
  CURLcode EasyGetinfo(CURL* h, CURLINFO info, T* out) const {
    bool fits = false;
    switch (info & CURLINFO_TYPEMASK) {
      case CURLINFO_LONG: fits = std::is_same_v<T, long>; break;
      case CURLINFO_OFF_T: fits = std::is_same_v<T, curl_off_t>; break;
      case CURLINFO_DOUBLE: fits = std::is_same_v<T, double>; break;
      case CURLINFO_STRING: fits = std::is_same_v<T, char*> || std::is_same_v<T, const char*>; break;
      case CURLINFO_SLIST: fits = std::is_pointer_v<T>; break;
      case CURLINFO_SOCKET: fits = std::is_same_v<T, curl_socket_t>; break;
      default: break;
    }
    return fits ? FEasyGetinfo(h, info, out) : CURLE_BAD_FUNCTION_ARGUMENT;
  }

private:
  static int OptionClass(CURLoption option) { return option / 10000 * 10000; }

  std::unique_ptr<TSharedLibrary> FLibrary;
  decltype(&curl_global_cleanup) FGlobalCleanup = nullptr;
  decltype(&curl_easy_setopt) FEasySetopt;
  decltype(&curl_easy_getinfo) FEasyGetinfo;
};

// Sets an option the program was built to give; libcurl refusing it is a
// programming error (ReportProgramError), and the request goes on without it.
template <typename T>
void SetOption(CURL* h, CURLoption option, T value);

// The file name of the libcurl the program is built against.
inline constexpr const char* kCurlLibraryName = "libcurl.so.4";

// The process's libcurl, opened and initialised at the first call, from
// whichever thread makes it, and kept for the life of the process (a worker
// may still be ending while static objects are destroyed). Raises as the
// constructor does; a failed open is tried again at the next call.
const TCurlLibrary& Curl();

void ReportRefusedOption(CURLoption option, CURLcode code);

template <typename T>
void SetOption(CURL* h, CURLoption option, T value) {
  if (const CURLcode code = Curl().EasySetopt(h, option, value); code != CURLE_OK) ReportRefusedOption(option, code);
}
