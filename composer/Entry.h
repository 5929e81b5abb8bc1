#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QWidget;
class TApplication;
class TComposerWindow;

// The texts of the two failure reports.
std::string StartupFailureText(std::string_view message);
std::string RuntimeFailureText(std::string_view message);

// The failure handler of the message loop: Yes ends the program at once.
void AppException(const std::exception& e);
// The hint handler: the long hint into the active window's status bar.
void AppHint();
// The long form of `hint` into the first status bar of `form`: its last panel,
// or its single line when it has none. Nothing without a status bar.
void ShowHintIn(QWidget* form, const std::string& hint);

// Ends the program at once; tests put a recorder in its place.
using THaltFunc = std::function<void(int)>;
void SetHaltFunc(THaltFunc halt);  // empty: the real end of process

// Records a failure before it is reported.
void LogFailure(const std::exception& e);

using TWindowFactory = std::function<std::unique_ptr<TComposerWindow>()>;
// Creates the composer window inside the start-up guard and runs the message
// loop until it closes. Returns the process exit code.
int RunEntry(TApplication& app, const TWindowFactory& createForm);
int RunEntry(TApplication& app);
// `pellomar --cancel FILE`: one question, the cancel, no composer window; the exit status.
int RunCancelEntry(TApplication& app, const std::string& file);
