#pragma once
#include <string>

#include "support/core/FontValue.h"

// The boundary between the program and the result viewer module, which the
// program loads the first time a page is shown. Both sides come from one
// build, so C++ types cross it; the version guards against a stray module of
// another build.

class TDialogSeam;

inline constexpr int kWebResultModuleVersion = 1;
// The one symbol the module exports for the program: answers its TWebResultModule.
inline constexpr const char* kWebResultModuleEntry = "PellomarResultViewerModule";

// What the viewer is handed with each call. The module calls the program's
// own functions (exported by the program), so this carries only what the
// program decides per call: the seam in force and its configured font.
struct TWebResultHost {
  TDialogSeam* Dialogs = nullptr;  // for the refusal message and the sign-up page
  TFont EntryFont;
  std::string Title;          // the window's; empty leaves "Web view"
  std::string SignUpAddress;  // the service's sign-up page, which an answer page's link may open
};

struct TWebResultModule {
  int Version = kWebResultModuleVersion;  // first, so that any module can be checked
  bool (*ShowWebResult)(const TWebResultHost& host, const std::string& address, bool browsable,
                        const std::string& okHint, const std::string& cancelHint) = nullptr;
};

extern "C" {
using TWebResultModuleEntry = const TWebResultModule* (*)();
}
