#include "composer/HunspellLibrary.h"

THunspellLibrary::THunspellLibrary(const char* soname)
    : FLibrary(soname),
      Create(FLibrary.Symbol<decltype(&Hunspell_create)>("Hunspell_create")),
      Destroy(FLibrary.Symbol<decltype(&Hunspell_destroy)>("Hunspell_destroy")),
      Spell(FLibrary.Symbol<decltype(&Hunspell_spell)>("Hunspell_spell")),
      Suggest(FLibrary.Symbol<decltype(&Hunspell_suggest)>("Hunspell_suggest")),
      FreeList(FLibrary.Symbol<decltype(&Hunspell_free_list)>("Hunspell_free_list")),
      DicEncoding(FLibrary.Symbol<decltype(&Hunspell_get_dic_encoding)>("Hunspell_get_dic_encoding")),
      FOk(Create && Destroy && Spell && Suggest && FreeList && DicEncoding) {}
