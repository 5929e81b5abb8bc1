#pragma once
#include <dlfcn.h>

#include <string>

// A system library opened at run time, for the ones most runs never need (the
// network's, the spelling's): linked, they would be mapped and relocated at
// every start. Closed with its owner.
class TSharedLibrary {
public:
  // Opens the library by its versioned file name ("libcurl.so.4"); Ok() tells.
  explicit TSharedLibrary(const char* soname) : FHandle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!FHandle) FError = Describe(soname);
  }
  ~TSharedLibrary() {
    if (FHandle) dlclose(FHandle);
  }
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Opened, and every function asked for with Take found.
  bool Ok() const { return FHandle != nullptr && !FMissing; }
  // Why the library or the last symbol asked for could not be had.
  const std::string& Error() const { return FError; }

  // The function of that name, typed as its header declares it
  // (Symbol<decltype(&curl_easy_init)>("curl_easy_init")); null when missing.
  template <typename F>
  F Symbol(const char* name) {
    if (!FHandle) return nullptr;
    void* p = dlsym(FHandle, name);
    if (!p) FError = Describe(name);
    return reinterpret_cast<F>(p);
  }

  // Sets into to the function of that name, typed as into is declared. The
  // first missing one makes Ok() false and is the one Error() names; those
  // after it are left null.
  template <typename F>
  void Take(F& into, const char* name) {
    into = FMissing ? nullptr : Symbol<F>(name);
    if (!into) FMissing = true;
  }

private:
  static std::string Describe(const char* what) {
    const char* e = dlerror();
    return e ? std::string(e) : std::string(what) + ": not found";
  }

  void* FHandle;
  std::string FError;
  bool FMissing = false;
};
