#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Font.h"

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
  // The result viewer: true when the user accepted with OK.
  virtual bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                             const std::string& cancelHint) = 0;
};

// The seam in force; the real Qt dialogs unless a test installed another.
TDialogSeam& Dialogs();
// Installs a seam (not owned); nullptr puts the real one back.
void SetDialogs(TDialogSeam* seam);

// The real result viewer lives above this library; it registers itself here.
using TWebResultFunc = std::function<bool(const std::string&, bool, const std::string&, const std::string&)>;
void SetWebResultImpl(TWebResultFunc impl);

// Shortcuts used by the windows.
void ShowErrorBox(const std::string& text);
TModalResult AskConfirmation(const std::string& text, TMsgButtons buttons);

// A scripted seam for tests: records every question and gives the next answer.
struct TQuestion {
  enum Kind { Message, OpenFile, SaveFile, ChooseFont, WebResult } What = Message;
  std::string Text;  // message text, or the address for a web result
  TMsgKind MsgKind = TMsgKind::Error;
  TMsgButtons Buttons = TMsgButtons::Ok;
  TFileDialogOptions FileOptions;
  bool Browsable = false;
  std::string OkHint, CancelHint;
  std::string PageContent;  // a local web result page's bytes at the time it was shown
};

struct TAnswer {
  TModalResult Result = TModalResult::Ok;  // for messages; Ok/Cancel for the others
  std::string FileName;
  int FilterIndex = 0;  // 0 keeps the dialog's
  std::function<void(TFont&)> EditFont;
  std::function<void(const TQuestion&)> Action;  // runs when the question is asked
};

class TScriptedDialogs : public TDialogSeam {
public:
  TScriptedDialogs();   // installs itself
  ~TScriptedDialogs() override;  // puts the real seam back

  void Push(TAnswer answer) { FAnswers.push_back(std::move(answer)); }
  void Push(TModalResult result) { TAnswer a; a.Result = result; Push(std::move(a)); }
  // With no scripted answer left: Ok/Yes is not assumed; the default answer is used.
  TAnswer DefaultAnswer;
  std::vector<TQuestion> Questions;
  std::size_t Pending() const { return FAnswers.size(); }

  TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons) override;
  bool OpenFile(TFileDialogOptions& options, std::string& fileName) override;
  bool SaveFile(TFileDialogOptions& options, std::string& fileName) override;
  bool ChooseFont(TFont& font) override;
  bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                     const std::string& cancelHint) override;

private:
  TAnswer Next(const TQuestion& q);
  bool AskFile(TQuestion::Kind what, TFileDialogOptions& options, std::string& fileName);
  std::deque<TAnswer> FAnswers;
  TDialogSeam* FPrevious = nullptr;
};
