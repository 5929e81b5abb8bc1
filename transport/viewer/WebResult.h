#pragma once
#include <string>
#include <vector>

// What the rest of the program sees of the result viewer. The viewer and Qt
// WebEngine live in a module of their own, loaded the first time a page is
// shown (or prepared), so the program starts without the engine.

// Shows Address (a local file path or a URL) modally; true when the user accepted with OK.
// A module that cannot be loaded is an error box, and false.
bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                   const std::string& cancelHint, const std::string& title = {});

// Makes the dialog seam's ShowWebResult open this viewer.
void InstallWebResultViewer();

// Starts loading the module and the engine's libraries in the background, for
// a page that is about to be shown; ShowWebResult waits for it. Failures wait
// for ShowWebResult to report them.
void PrepareWebResult();

// Whether the module has been loaded into this process.
bool WebResultModuleLoaded();

// The environment variable that names the module's file, for a module outside
// the usual places (the build tree's tests).
inline constexpr const char* kViewerModuleVariable = "PELLOMAR_VIEWER_MODULE";

// Where the module is looked for, in order: the variable's file alone when it
// is set, else next to the program (the build tree), then under the library
// folder beside the program's folder (an installed tree).
std::vector<std::string> WebResultModuleCandidates(const std::string& programDir);
