#pragma once
#include <QDialog>
#include <QWebEnginePage>

#include <exception>
#include <string>

#include "support/core/FontValue.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWebEngineProfile;
class QWebEngineView;
class TDialogSeam;
class TResultViewer;
struct TWebResultProgram;

// The viewer's page: asks the window before the main frame navigates, and
// opens no windows of its own.
class TWebResultPage : public QWebEnginePage {
  Q_OBJECT
public:
  TWebResultPage(QWebEngineProfile* profile, TResultViewer* form);

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

private:
  TResultViewer* FForm;
};

// The modal window that shows a service page with OK and Cancel.
class TResultViewer : public QDialog {
  Q_OBJECT
public:
  explicit TResultViewer(QWidget* parent = nullptr);
  ~TResultViewer() override;

  QFrame* TopPanel = nullptr;
  QLabel* StatusLbl = nullptr;
  QFrame* ButtonPanel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QFrame* PagePanel = nullptr;
  QWebEngineView* WebView = nullptr;
  QStatusBar* StatusBar = nullptr;

  bool NavigationAllowed = true;
  QObject* SavedOnMessage = nullptr;
  std::string Address;
  bool Browsable = false;
  TFont EntryFont;              // the window's font, the program's EntryFont
  TDialogSeam* Seam = nullptr;  // where the refusal message goes

  void FormShow();
  void FormHide();
  // The application-wide key hook: Enter accepts, Esc abandons, wherever the focus is.
  bool AppMessage(QObject* watched, QEvent* event);
  // False refuses the navigation.
  bool WebBrowser_V11BeforeNavigate(const QUrl& url, QWebEnginePage::NavigationType type);
  void WebBrowser_V11ProgressChange(int progress, int progressMax);
  void WebBrowser_V11StatusTextChange(const QString& text);
  void WebViewDownloadComplete();
  void SetPageProgress(int value);
  void HidePageProgress();

  // A failure of FormShow, raised again once the modal loop has returned.
  std::exception_ptr ShowFailure;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CloseWith(int result);
  void ShowRefusal();

  // The web view's first page remaps the window, and some window managers
  // then drop its maximized state: it is asked for again until that page is up.
  bool FHoldMaximized = false;
  bool FFirstLoadPending = false;  // the navigation FormShow started has not finished yet
  bool FFirstSeen = false;         // the engine has asked about that navigation
  bool FHooked = false;
  int FRefusalsOpen = 0;
  int FPendingResult = -1;  // a key taken while the refusal box was open
};

// The web profile of every viewer, made when the first viewer opens.
QWebEngineProfile* WebResultProfile();

// Shows Address modally, as the program's ShowWebResult; true when the user accepted with OK.
bool RunResultViewer(const std::string& address, bool browsable, const std::string& okHint,
                     const std::string& cancelHint, const TFont& entryFont, TDialogSeam& seam);

// The program's functions, handed over at load; before any viewer is made.
void UseProgram(const TWebResultProgram& program);

struct TWebResultModule;
// The module's entry (kWebResultModuleEntry), declared for what links the module.
extern "C" const TWebResultModule* PellomarResultViewerModule(const TWebResultProgram* program);
