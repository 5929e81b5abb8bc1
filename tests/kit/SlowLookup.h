#pragma once
// A name server that takes its time over one name: the system's lookup, as
// libcurl's resolver thread calls it, is replaced in the test program that
// includes this (in one of its files only).
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <string_view>
#include <thread>

constexpr const char* kSlowName = "slow-lookup.test";

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  using TLookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<TLookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node && std::string_view(node) == kSlowName) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return EAI_NONAME;
  }
  return real(node, service, hints, res);
}
