/*
 * Opens the Hunspell library by name and fills each function pointer from it, leaving failures to
 * Ok and Error.
 */
#include "composer/HunspellLibrary.h"

THunspellLibrary::THunspellLibrary(const char* soname) : FLibrary(soname) {
  FLibrary.Take(Create, "Hunspell_create");
  FLibrary.Take(Destroy, "Hunspell_destroy");
  FLibrary.Take(Spell, "Hunspell_spell");
  FLibrary.Take(Suggest, "Hunspell_suggest");
  FLibrary.Take(FreeList, "Hunspell_free_list");
  FLibrary.Take(DicEncoding, "Hunspell_get_dic_encoding");
}
