#pragma once
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/core/FontValue.h"
#include "transport/CookieJar.h"

// The boundary between the program and the result viewer module, which the
// program loads the first time a page is shown. Both sides come from one
// build, so C++ types cross it; the version guards against a stray module of
// another build. The program exports nothing: what the module may call of it
// is this table, handed over at load, so the compiler checks both sides.

class QWidget;
class TDialogSeam;

inline constexpr int kWebResultModuleVersion = 2;
// The one symbol the module exports for the program: takes the program's
// table and answers its TWebResultModule.
inline constexpr const char* kWebResultModuleEntry = "PellomarResultViewerModule";

// The program's functions that the module calls; their state (the cookie jar)
// is the program's. Filled by name, so a missing one is a warning.
struct TWebResultProgram {
  int Version = kWebResultModuleVersion;  // first, so that any module can check it
  std::string (*CookieJarPath)();
  std::vector<TCookie> (*ReadCookieJar)(const std::string& path);
  bool (*MirrorAddedCookie)(const TCookie& cookie, const std::string& path);
  bool (*MirrorRemovedCookie)(const TCookie& cookie, const std::string& path);
  void (*ApplyFont)(QWidget* widget, const TFont& font);
  void (*SetOuterBounds)(QWidget* window, const QRect& outer);
  QRect (*CenteredOnPrimaryScreen)(QSize outer);
  QString (*ToQ)(std::string_view s);
  std::string (*FromQ)(const QString& s);
  std::int32_t (*MulDiv)(std::int32_t a, std::int32_t b, std::int32_t c);
};

// The program's table, filled from its own functions.
const TWebResultProgram& WebResultProgram();

// What the viewer is handed with each call: what the program decides per
// call, the seam in force and its configured font.
struct TWebResultHost {
  TDialogSeam* Dialogs = nullptr;  // for the refusal message and the sign-up page
  TFont EntryFont;
  std::string ExtraCAFile;  // CA certificates trusted for the service besides the system's
  void (*Log)(const std::string& line) = nullptr;  // into the program's log
  std::string Title;          // the window's; empty leaves "Web view"
  std::string SignUpAddress;  // the service's sign-up page, which an answer page's link may open
};

struct TWebResultModule {
  int Version = kWebResultModuleVersion;  // first, so that any module can be checked
  bool (*ShowWebResult)(const TWebResultHost& host, const std::string& address, bool browsable,
                        const std::string& okHint, const std::string& cancelHint);
};

extern "C" {
// Null when the module does not take this version's table.
using TWebResultModuleEntry = const TWebResultModule* (*)(const TWebResultProgram* program);
}
