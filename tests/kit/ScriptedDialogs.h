#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/DialogSeam.h"

// A scripted seam for tests: records every question and gives the next answer.
struct TQuestion {
  enum Kind { Message, OpenFile, SaveFile, ChooseFont, WebResult } What = Message;
  std::string Text;  // message text, or the address for a web result
  TMsgKind MsgKind = TMsgKind::Error;
  TMsgButtons Buttons = TMsgButtons::Ok;
  TFileDialogOptions FileOptions;
  bool Browsable = false;
  std::string OkHint, CancelHint;
  std::string Title;  // of a web result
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
  // How often the program asked for the web view to be made ready.
  int Preparations = 0;

  TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons) override;
  bool OpenFile(TFileDialogOptions& options, std::string& fileName) override;
  bool SaveFile(TFileDialogOptions& options, std::string& fileName) override;
  bool ChooseFont(TFont& font) override;
  bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                     const std::string& cancelHint, const std::string& title) override;
  void PrepareWebResult() override { ++Preparations; }

private:
  TAnswer Next(const TQuestion& q);
  bool AskFile(TQuestion::Kind what, TFileDialogOptions& options, std::string& fileName);
  std::deque<TAnswer> FAnswers;
  TDialogSeam* FPrevious = nullptr;
};

// The seam under every test: a question that no script answers fails the test
// at once, where a real box would wait for a click that never comes. Pages
// still open the real viewer. A test of the real dialogs installs TQtDialogsScope.
class TUnscriptedDialogs final : public TDialogSeam {
public:
  TUnscriptedDialogs();
  ~TUnscriptedDialogs() override;

  TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons) override;
  bool OpenFile(TFileDialogOptions& options, std::string& fileName) override;
  bool SaveFile(TFileDialogOptions& options, std::string& fileName) override;
  bool ChooseFont(TFont& font) override;
  bool ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                     const std::string& cancelHint, const std::string& title) override;
  void PrepareWebResult() override;
};

// The real Qt dialogs while it lives.
class TQtDialogsScope {
public:
  TQtDialogsScope() : FPrevious(InstalledDialogs()) { SetDialogs(nullptr); }
  ~TQtDialogsScope() { SetDialogs(FPrevious); }
  TQtDialogsScope(const TQtDialogsScope&) = delete;
  TQtDialogsScope& operator=(const TQtDialogsScope&) = delete;

private:
  TDialogSeam* FPrevious;
};
