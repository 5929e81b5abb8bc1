// The program's side of the result viewer: finds the module, loads it (with
// Qt WebEngine behind it) on first use, and hands the calls over.
#include "transport/viewer/WebResult.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>

#include <cstdlib>
#include <memory>
#include <thread>

#include "settings/ProgramConfig.h"
#include "settings/ServiceHost.h"
#include "support/DialogSeam.h"
#include "support/Font.h"
#include "support/LogFile.h"
#include "support/QtString.h"
#include "support/WindowUtils.h"
#include "support/core/StrUtils.h"
#include "transport/CookieJar.h"
#include "transport/viewer/WebEngineSetup.h"
#include "transport/viewer/WebResultModule.h"
#include "support/core/Texts.h"

namespace {

struct TLoaded {
  std::unique_ptr<QLibrary> Library;
  const TWebResultModule* Module = nullptr;
  std::string Error;  // why the last attempt failed
};

// User-interface thread, except inside a load running in the background.
TLoaded gLoaded;

// The background load; joined before the application goes, whether or not a page was shown.
struct TLoading {
  std::thread Thread;
  void Join() {
    if (Thread.joinable()) Thread.join();
  }
  ~TLoading() { Join(); }
} gLoading;

std::string ProgramDir() {
  return QCoreApplication::instance() ? FromQ(QCoreApplication::applicationDirPath()) : std::string(".");
}

// Any thread; only one load at a time.
void LoadModule() {
  if (!ShareContextInstalled()) InstallShareContext(MakeShareContext());
  const std::vector<std::string> candidates = WebResultModuleCandidates(ProgramDir());
  for (const std::string& path : candidates) {
    if (!QFileInfo::exists(ToQ(path))) continue;
    auto library = std::make_unique<QLibrary>(ToQ(path));
    // Every symbol now: a module that does not fit fails here, not in the middle of a page.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
      gLoaded.Error = FormatText(TrText("WebResultLoader", "The module %1 cannot be loaded:\r%2"),
                                 {path, FromQ(library->errorString())});
      return;
    }
    const auto entry = reinterpret_cast<TWebResultModuleEntry>(library->resolve(kWebResultModuleEntry));
    const TWebResultModule* module = entry ? entry(&WebResultProgram()) : nullptr;
    if (!module || module->Version != kWebResultModuleVersion || !module->ShowWebResult) {
      gLoaded.Error = FormatText(TrText("WebResultLoader", "The file %1 is not this version's viewer module."), {path});
      return;
    }
    gLoaded.Library = std::move(library);
    gLoaded.Module = module;
    gLoaded.Error.clear();
    return;
  }
  std::string list;
  for (const std::string& path : candidates) list += "\r" + path;
  gLoaded.Error = TrText("WebResultLoader", "The viewer module is not installed. It was looked for as:") + list;
}

void WaitForLoad() { gLoading.Join(); }

const TWebResultModule* Module() {
  WaitForLoad();
  if (!gLoaded.Module) {
    SetWebEngineLogging();
    LoadModule();
  }
  return gLoaded.Module;
}

void LogViewerLine(const std::string& line) { LogFile().LogLine("%s", {line}); }

}  // namespace

const TWebResultProgram& WebResultProgram() {
  static const TWebResultProgram program{
      .Version = kWebResultModuleVersion,
      .CookieJarPath = &CookieJarPath,
      .ReadCookieJar = &ReadCookieJar,
      .MirrorAddedCookie = &MirrorAddedCookie,
      .MirrorRemovedCookie = &MirrorRemovedCookie,
      .ApplyFont = &ApplyFont,
      .SetOuterBounds = &SetOuterBounds,
      .CenteredOnPrimaryScreen = &CenteredOnPrimaryScreen,
      .ToQ = &ToQ,
      .FromQ = &FromQ,
      .MulDiv = &MulDiv,
  };
  return program;
}

std::vector<std::string> WebResultModuleCandidates(const std::string& programDir) {
  if (const char* file = std::getenv(kViewerModuleVariable); file && *file) return {file};
  return {programDir + "/" PELLOMAR_VIEWER_MODULE_FILE,
          programDir + "/" PELLOMAR_VIEWER_MODULE_FROM_PROGRAM "/" PELLOMAR_VIEWER_MODULE_FILE};
}

bool WebResultModuleLoaded() { return gLoaded.Module != nullptr; }

void PrepareWebResult() {
  if (gLoaded.Module || gLoading.Thread.joinable()) return;
  // Before any other thread starts that reads the environment.
  SetWebEngineLogging();
  // Where contexts cannot be made off this thread, this one part is done here.
  if (!QOpenGLContext::supportsThreadedOpenGL() && !ShareContextInstalled()) InstallShareContext(MakeShareContext());
  static const bool joinAtExit = (qAddPostRoutine(&WaitForLoad), true);
  (void)joinAtExit;
  gLoading.Thread = std::thread(&LoadModule);
}

bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                   const std::string& cancelHint, const std::string& title) {
  const TWebResultModule* module = Module();
  if (!module) {
    ShowErrorBox(TrText("WebResultLoader", "The page cannot be shown: the web view is missing or broken.") + "\r\r" +
                 gLoaded.Error);
    return false;
  }
  TWebResultHost host;
  host.Dialogs = &Dialogs();
  host.EntryFont = ProgramConfig().EntryFont;
  host.ExtraCAFile = ProgramConfig().ExtraCAFile();
  host.Log = &LogViewerLine;
  host.Title = title;
  host.SignUpAddress = ServiceUrl(kSignUpPath);
  return module->ShowWebResult(host, address, browsable, okHint, cancelHint);
}

void InstallWebResultViewer() { SetWebResultImpl(&ShowWebResult, &PrepareWebResult); }
