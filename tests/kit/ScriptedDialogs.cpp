#include "tests/kit/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

TScriptedDialogs::TScriptedDialogs() : FPrevious(InstalledDialogs()) {
  DefaultAnswer.Result = TModalResult::Cancel;
  SetDialogs(this);
}

TScriptedDialogs::~TScriptedDialogs() { SetDialogs(FPrevious); }

TAnswer TScriptedDialogs::Next(const TQuestion& q) {
  Questions.push_back(q);
  TAnswer a = DefaultAnswer;
  if (!FAnswers.empty()) {
    a = std::move(FAnswers.front());
    FAnswers.pop_front();
  }
  if (a.Action) a.Action(Questions.back());
  return a;
}

TModalResult TScriptedDialogs::MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons) {
  TQuestion q;
  q.What = TQuestion::Message;
  q.Text = text;
  q.MsgKind = kind;
  q.Buttons = buttons;
  TModalResult r = Next(q).Result;
  if (buttons == TMsgButtons::Ok) return TModalResult::Ok;
  return r;
}

bool TScriptedDialogs::AskFile(TQuestion::Kind what, TFileDialogOptions& options, std::string& fileName) {
  TQuestion q;
  q.What = what;
  q.FileOptions = options;
  q.Text = fileName;
  TAnswer a = Next(q);
  if (a.Result != TModalResult::Ok) return false;
  fileName = a.FileName;
  if (a.FilterIndex > 0) options.FilterIndex = a.FilterIndex;
  return true;
}

bool TScriptedDialogs::OpenFile(TFileDialogOptions& options, std::string& fileName) {
  return AskFile(TQuestion::OpenFile, options, fileName);
}

bool TScriptedDialogs::SaveFile(TFileDialogOptions& options, std::string& fileName) {
  return AskFile(TQuestion::SaveFile, options, fileName);
}

bool TScriptedDialogs::ChooseFont(TFont& font) {
  TQuestion q;
  q.What = TQuestion::ChooseFont;
  TAnswer a = Next(q);
  if (a.Result != TModalResult::Ok) return false;
  if (a.EditFont) a.EditFont(font);
  return true;
}

bool TScriptedDialogs::ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                                     const std::string& cancelHint, const std::string& title) {
  TQuestion q;
  q.What = TQuestion::WebResult;
  q.Text = address;
  q.Browsable = browsable;
  q.OkHint = okHint;
  q.CancelHint = cancelHint;
  q.Title = title;
  std::ifstream in(address, std::ios::binary);
  if (in) q.PageContent.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return Next(q).Result == TModalResult::Ok;
}

TUnscriptedDialogs::TUnscriptedDialogs() { SetDialogs(this); }
TUnscriptedDialogs::~TUnscriptedDialogs() { SetDialogs(nullptr); }

TModalResult TUnscriptedDialogs::MessageBox(const std::string& text, TMsgKind, TMsgButtons) {
  ADD_FAILURE() << "a message box that no script answers: " << text;
  return TModalResult::Cancel;
}

bool TUnscriptedDialogs::OpenFile(TFileDialogOptions&, std::string& fileName) {
  ADD_FAILURE() << "an open dialog that no script answers: " << fileName;
  return false;
}

bool TUnscriptedDialogs::SaveFile(TFileDialogOptions&, std::string& fileName) {
  ADD_FAILURE() << "a save dialog that no script answers: " << fileName;
  return false;
}

bool TUnscriptedDialogs::ChooseFont(TFont&) {
  ADD_FAILURE() << "a font dialog that no script answers";
  return false;
}

bool TUnscriptedDialogs::ShowWebResult(const std::string& address, bool browsable, const std::string& okHint,
                                       const std::string& cancelHint, const std::string& title) {
  return QtDialogs().ShowWebResult(address, browsable, okHint, cancelHint, title);
}

void TUnscriptedDialogs::PrepareWebResult() { QtDialogs().PrepareWebResult(); }
