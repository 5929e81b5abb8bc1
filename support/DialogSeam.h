#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/Font.h"

// Every modal question the program asks goes through here, so that flows can
// be driven by a script in tests.

enum class TMsgKind { Error, Confirmation, Information };
enum class TMsgButtons { Ok, YesNo, YesNoCancel };
enum class TModalResult { None, Ok, Cancel, Yes, No };

struct TFileDialogOptions {
  std::string Filter;      // "Caption|*.EXT|Caption|*.EXT"
  int FilterIndex = 1;     // 1-based; in/out
  std::string DefaultExt;  // without the dot
  std::string InitialDir;
  bool OverwritePrompt = false;
  bool FileMustExist = false;
  bool PathMustExist = true;
  std::vector<std::string> Places;  // folders the side bar offers besides the usual ones
};

class TDialogSeam {
public:
  virtual ~TDialogSeam() = default;
  virtual TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons) = 0;
  // Both answer true with fileName set when the user chose a file.
  virtual bool OpenFile(TFileDialogOptions& options, std::string& fileName) = 0;
  virtual bool SaveFile(TFileDialogOptions& options, std::string& fileName) = 0;
  // Answers true when confirmed; font then holds the choice.
  virtual bool ChooseFont(TFont& font) = 0;
  // The result viewer: true when the user accepted with OK. The title says
  // what the page answers; empty leaves the viewer's own.
  virtual bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                             const std::string& cancelHint, const std::string& title = {}) = 0;
  // A page is about to be asked for: the real viewer starts loading meanwhile.
  virtual void PrepareWebResult() {}
};

// The seam in force; the real Qt dialogs unless a test installed another.
TDialogSeam& Dialogs();
// Installs a seam (not owned); nullptr puts the real one back.
void SetDialogs(TDialogSeam* seam);
// The seam a test installed, else nullptr.
TDialogSeam* InstalledDialogs();
// The real Qt dialogs, whatever seam is installed.
TDialogSeam& QtDialogs();

// The real result viewer lives above this library; it registers itself here.
using TWebResultFunc =
    std::function<bool(const std::string&, bool, const std::string&, const std::string&, const std::string&)>;
void SetWebResultImpl(TWebResultFunc impl, std::function<void()> prepare = {});

// Shortcuts used by the windows.
void ShowErrorBox(const std::string& text);
TModalResult AskConfirmation(const std::string& text, TMsgButtons buttons);
