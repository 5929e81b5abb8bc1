#pragma once
#include <hunspell/hunspell.h>

#include <string>

#include "support/core/SharedLibrary.h"

// Hunspell's C functions, from its library opened at run time: most starts
// check no word, and a linked Hunspell would be mapped and relocated at each.
// The C functions, not the class, so that no C++ name is looked up.
class THunspellLibrary {
public:
  // The library the build is made against.
  static constexpr const char* kSoname = "libhunspell-1.7.so.0";

  explicit THunspellLibrary(const char* soname = kSoname);
  THunspellLibrary(const THunspellLibrary&) = delete;
  THunspellLibrary& operator=(const THunspellLibrary&) = delete;

  // False when the library or one of the functions below is missing.
  bool Ok() const { return FLibrary.Ok(); }
  const std::string& Error() const { return FLibrary.Error(); }

  decltype(&Hunspell_create) Create = nullptr;
  decltype(&Hunspell_destroy) Destroy = nullptr;
  decltype(&Hunspell_spell) Spell = nullptr;
  decltype(&Hunspell_suggest) Suggest = nullptr;
  decltype(&Hunspell_free_list) FreeList = nullptr;
  decltype(&Hunspell_get_dic_encoding) DicEncoding = nullptr;

private:
  TSharedLibrary FLibrary;
};
