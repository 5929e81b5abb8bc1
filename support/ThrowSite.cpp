#include "support/ThrowSite.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <typeinfo>

// The runtime's throw entry is wrapped so that a failure report can name the
// code that raised it; the address cannot be recovered once unwinding is done.

namespace {

struct TThrowSite {
  const void* Object = nullptr;
  const void* Address = nullptr;
};

// A few recent throws per thread: a handler may see exceptions thrown and
// caught while its own one was on its way.
constexpr std::size_t Remembered = 16;
thread_local std::array<TThrowSite, Remembered> Sites;
thread_local std::size_t Next = 0;

using TThrowFunc = void (*)(void*, std::type_info*, void (*)(void*));

TThrowFunc RealThrow() {
  static const auto real = reinterpret_cast<TThrowFunc>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

}  // namespace

extern "C" void __cxa_throw(void* thrown, std::type_info* type, void (*destructor)(void*)) {
  Sites[Next % Remembered] = {thrown, __builtin_return_address(0)};
  ++Next;
  if (TThrowFunc real = RealThrow()) real(thrown, type, destructor);
  std::abort();
}

const void* ThrowAddress(const void* exceptionObject) noexcept {
  if (!exceptionObject) return nullptr;
  for (std::size_t i = 1; i <= Remembered && i <= Next; ++i) {
    const TThrowSite& site = Sites[(Next - i) % Remembered];
    if (site.Object == exceptionObject) return site.Address;
  }
  return nullptr;
}
