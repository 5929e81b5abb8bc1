#pragma once
#include <QDialog>
#include <QWebEnginePage>

#include <exception>
#include <string>

#include "support/core/FontValue.h"
#include "transport/viewer/WebResultModule.h"

class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWebEngineProfile;
class QWebEngineView;
class TDialogSeam;
class TRequestGuard;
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
  // A page's own dialogs would be modal boxes it can repeat without end: they
  // go to the status line, and confirm and prompt answer Cancel.
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  // No page uploads the user's files.
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;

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
  TDialogSeam* Seam = nullptr;  // where the refusal message goes; the seam in force when null
  std::string ExtraCAFile;      // trusted for the service besides the system's CA store
  void (*Log)(const std::string& line) = nullptr;

  // A note from the page (a script's alert), shown on the status line.
  void ShowPageNote(const QString& text);
  std::string SignUpAddress;    // the service's sign-up page; an answer page's link to it opens it

  void FormShow();
  void FormHide();
  // The application-wide key hook: Esc abandons wherever the focus is; Enter
  // accepts, unless the page has the focus in one of its fields or links,
  // which then gets it (a form is submitted).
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
  void LogLine(const std::string& line) const;
  bool IsPageWidget(QObject* object) const;
  bool IsSignUpLink(const QUrl& url) const;
  void OpenSignUp();
  // Asks the page where its focus is, then accepts or hands it the key.
  void EnterInPage(QObject* target, const QKeyEvent& key);

  // The web view's first page remaps the window, and some window managers
  // then drop its maximized state: it is asked for again until that page is up.
  bool FHoldMaximized = false;
  bool FFirstLoadPending = false;  // the navigation FormShow started has not finished yet
  bool FFirstSeen = false;         // the engine has asked about that navigation
  bool FHooked = false;
  int FRefusalsOpen = 0;
  bool FRefusalShown = false;  // one box per page load; later refusals are only logged
  QUrl FAllowed;               // what the request guard lets this viewer's page load
  int FPendingResult = -1;  // a key taken while the refusal box was open
  bool FPassingKey = false;  // a key handed on to the page, not to be taken again
};

// The web profile of every viewer, made when the first viewer opens, and the
// guard on its requests.
QWebEngineProfile* WebResultProfile();
TRequestGuard& WebResultGuard();

// Shows Address modally, as the program's ShowWebResult; true when the user accepted with OK.
bool RunResultViewer(const std::string& address, bool browsable, const std::string& okHint,
                     const std::string& cancelHint, const TWebResultHost& host);

// The program's functions, handed over at load; before any viewer is made.
void UseProgram(const TWebResultProgram& program);

struct TWebResultModule;
// The module's entry (kWebResultModuleEntry), declared for what links the module.
extern "C" const TWebResultModule* PellomarResultViewerModule(const TWebResultProgram* program);
