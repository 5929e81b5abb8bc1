// Linked into every program that links the result viewer, in a sanitizer
// build only: Qt WebEngine frees some of its objects through a base class
// without a virtual destructor, which AddressSanitizer would report at each
// page's close. Only that check is off, and only in these programs.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
