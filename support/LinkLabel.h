#pragma once
#include <QLabel>

#include <functional>
#include <string>

#include "support/core/Exceptions.h"
#include "support/WindowUtils.h"
#include "support/core/Texts.h"

class QMouseEvent;

// Raised by a link label that could not open its link and has no failure handler.
class EURLError : public Exception {
public:
  EURLError()
      : Exception(TrText("LinkLabel", "Can't open web-site. May be you have no default browser installed")) {}
  using Exception::Exception;
};

// Opens a web address, "mailto:" address or document with the desktop's
// default program; true when that succeeded.
bool ShellOpen(const std::string& target);

// What ShellOpen hands the target to; tests install their own. An empty
// function puts the desktop's back.
using TShellOpener = std::function<bool(const std::string&)>;
void SetShellOpener(TShellOpener opener);

// A label that opens its URL when clicked: blue, underlined, with the hand pointer.
class TURLLabel : public QLabel {
  Q_OBJECT
public:
  explicit TURLLabel(QWidget* parent = nullptr);

  std::string URL;
  std::function<void(TURLLabel*)> OnClick;
  // Called instead of raising EURLError when the link could not be opened.
  std::function<void(TURLLabel*)> OnOpenFailed;

  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor number);

  // OnClick first, then the link is opened.
  virtual void Click();
  // Exactly what a mouse click does.
  void OpenURL() { Click(); }
  // Puts the URL on the clipboard as plain text, also when it is empty.
  void CopyURL();

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TCursor FCursor = crDefault;
  bool FDoubleClicked = false;
};
