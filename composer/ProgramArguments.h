#pragma once
#include <QStringList>

#include <string>
#include <vector>

#include "composer/NewsUrl.h"

// The program's command line: -h/--help, -v/--version, --followup and one
// optional message file or news: link. Qt's own options (-platform, -style, ...) are taken by the application
// object; everything from --webEngineArgs on belongs to the web engine.

QStringList ArgumentList(int argc, char** argv);

// True when the arguments ask for the help text or the version, which are
// answered before the application object exists, so without a display.
bool AsksForInformation(const QStringList& args);

// True when the command line is bad and there is no display to start on
// (neither DISPLAY nor WAYLAND_DISPLAY, no platform chosen): it is answered as
// --help is, before the application object would need a display.
bool FailsWithoutDisplay(const QStringList& args);

// Qt's standard handling: prints the help text or the version, or a bad
// command line on standard error, and ends the process (0, or 1 for a bad
// one). Returns when the program is to run. Needs an application object.
void TakeCommandLine(const QStringList& args);

// The sent copy named by --cancel FILE; empty when none.
std::string CancelFileArgument(const QStringList& args);

// The message file named on the command line, if any (a file: URL as its
// path); a bad command line, or a news: link, names none.
std::vector<std::string> MessageFileArguments(const QStringList& args);

// The article of --followup, or what a news:, snews: or nntp: link names.
TNewsTarget NewsTargetArgument(const QStringList& args);
