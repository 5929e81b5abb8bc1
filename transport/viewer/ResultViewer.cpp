#include "transport/viewer/ResultViewer.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkCookie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QQuickWindow>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "transport/CookieJar.h"
#include "transport/viewer/ExtraTrust.h"
#include "transport/viewer/RequestGuard.h"
#include "support/DialogSeam.h"
#include "support/core/Exceptions.h"
#include "transport/viewer/WebResultModule.h"

namespace {

// The loading program's functions: the module links none of its libraries, so
// that their state (the cookie jar) is the program's.
const TWebResultProgram* gProgram = nullptr;

const TWebResultProgram& Program() { return *gProgram; }
QString ToQ(std::string_view s) { return Program().ToQ(s); }
std::string FromQ(const QString& s) { return Program().FromQ(s); }

// The application's message hook: one object at a time sees every event first.
QObject* gMessageHook = nullptr;

void SetMessageHook(QObject* hook) {
  if (gMessageHook) qApp->removeEventFilter(gMessageHook);
  gMessageHook = hook;
  if (hook) qApp->installEventFilter(hook);
}

QWebEngineProfile* gProfile = nullptr;
TRequestGuard* gGuard = nullptr;

TCookie FromQCookie(const QNetworkCookie& c) {
  TCookie t;
  t.Domain = c.domain().toStdString();
  t.IncludeSubdomains = !t.Domain.empty() && t.Domain[0] == '.';
  t.Path = c.path().isEmpty() ? std::string("/") : c.path().toStdString();
  t.Secure = c.isSecure();
  t.HttpOnly = c.isHttpOnly();
  t.Expires = c.isSessionCookie() ? 0 : c.expirationDate().toSecsSinceEpoch();
  t.Name = c.name().toStdString();
  t.Value = c.value().toStdString();
  return t;
}

// The pages' cookies are the program's jar's, so the network layer sends them too.
void MirrorAdded(const QNetworkCookie& cookie) {
  Program().MirrorAddedCookie(FromQCookie(cookie), Program().CookieJarPath());
}
void MirrorRemoved(const QNetworkCookie& cookie) {
  Program().MirrorRemovedCookie(FromQCookie(cookie), Program().CookieJarPath());
}

// Hands the jar's cookies to the web profile, so pages see what the network layer got.
void LoadJarIntoProfile(QWebEngineProfile* profile) {
  std::vector<TCookie> jar;
  try {
    jar = Program().ReadCookieJar(Program().CookieJarPath());
  } catch (const Exception&) {
    return;  // an unreadable jar: the page starts without cookies
  }
  for (const auto& c : jar) {
    QNetworkCookie qc(QByteArray::fromStdString(c.Name), QByteArray::fromStdString(c.Value));
    qc.setPath(QString::fromStdString(c.Path));
    qc.setSecure(c.Secure);
    qc.setHttpOnly(c.HttpOnly);
    if (c.Expires != 0) qc.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.Expires));
    std::string host = c.Domain;
    if (!host.empty() && host[0] == '.') host.erase(0, 1);
    // Without a domain the cookie stays host-only, as the jar says.
    if (c.IncludeSubdomains) qc.setDomain(QString::fromStdString("." + host));
    const QUrl origin(QString::fromStdString((c.Secure ? "https://" : "http://") + host + "/"));
    profile->cookieStore()->setCookie(qc, origin);
  }
}

void ReleaseProfile() {
  if (!gProfile) return;
  QObject::disconnect(gProfile->cookieStore(), nullptr, nullptr, nullptr);
  gProfile->setUrlRequestInterceptor(nullptr);
  delete gProfile;
  gProfile = nullptr;
  delete gGuard;
  gGuard = nullptr;
}

// In a world of its own, so that the page's scripts cannot answer for it.
const char* const kFocusInPageScript =
    "(function() { const e = document.activeElement;"
    " return !!e && e !== document.body && e !== document.documentElement; })()";

QUrl AddressUrl(const std::string& address) {
  if (!address.empty() && address[0] == '/') return QUrl::fromLocalFile(ToQ(address));
  QUrl url(ToQ(address), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) throw EOSError(FromQ(QCoreApplication::translate("TResultViewer", "Invalid address: %1").arg(ToQ(address))));
  return url;
}

}  // namespace

TRequestGuard& WebResultGuard() {
  WebResultProfile();
  return *gGuard;
}

QWebEngineProfile* WebResultProfile() {
  if (gProfile) return gProfile;
  // The browser's sandbox refuses to run as root; users run with it on.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // WebRTC's sockets do not pass the request guard: no UDP at all, and TCP
  // only through a proxy. Read when the engine starts, which is now.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--force-webrtc-ip-handling-policy")) {
    if (!flags.isEmpty()) flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
  }
  // The view's scene is drawn in software, also where there is OpenGL: a
  // service's answer page needs no more, and through OpenGL the first paint
  // waited for the driver (Mesa's software rasterizer compiles its shaders
  // then), which made the first page three times as slow as a bare view's.
  // Without a working context (Qt's offscreen platform) OpenGL only complains.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // Off the record: the program's cookie jar is the only thing kept between runs.
  gProfile = new QWebEngineProfile();
  // Answer pages are untrusted local files.
  gProfile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  gProfile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  QObject::connect(gProfile->cookieStore(), &QWebEngineCookieStore::cookieAdded, gProfile, &MirrorAdded);
  QObject::connect(gProfile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, gProfile, &MirrorRemoved);
  // Every request of every page and worker: only what an open viewer may load.
  gGuard = new TRequestGuard;
  gProfile->setUrlRequestInterceptor(gGuard);
  // Nothing is saved from a page.
  QObject::connect(gProfile, &QWebEngineProfile::downloadRequested, gProfile,
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });
  // Runs before the engine's own clean-up, which was registered while the profile was made.
  qAddPostRoutine(&ReleaseProfile);
  return gProfile;
}

TWebResultPage::TWebResultPage(QWebEngineProfile* profile, TResultViewer* form)
    : QWebEnginePage(profile, nullptr), FForm(form) {
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  // What a hostile page could use to reach out or to hold the user.
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  // WebRTC talks to any address it is given, past the request guard: its
  // constructors are gone before a page's first script runs, in every frame.
  QWebEngineScript noPeerConnections;
  noPeerConnections.setName(QStringLiteral("no-webrtc"));
  noPeerConnections.setInjectionPoint(QWebEngineScript::DocumentCreation);
  noPeerConnections.setWorldId(QWebEngineScript::MainWorld);
  noPeerConnections.setRunsOnSubFrames(true);
  // A frame's first empty document gets no script of ours, so each frame's
  // window is cleared as the frame goes into the page, before the page's
  // script holds it.
  noPeerConnections.setSourceCode(QStringLiteral(
      "(() => { const names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCRtpSender',"
      " 'RTCRtpReceiver', 'RTCIceTransport', 'RTCDtlsTransport', 'RTCSctpTransport'];"
      " const scrub = w => { if (w) for (const n of names) try {"
      "   Object.defineProperty(w, n, {value: undefined, writable: false, configurable: false}); } catch (e) {} };"
      " scrub(window);"
      " const frames = 'iframe,frame,object,embed';"
      " addEventListener('DOMNodeInserted', e => { const t = e.target; if (!t || !t.querySelectorAll) return;"
      "   if (t.matches && t.matches(frames)) scrub(t.contentWindow);"
      "   for (const f of t.querySelectorAll(frames)) scrub(f.contentWindow); }, true); })();"));
  scripts().insert(noPeerConnections);
  // mailto: and the like would hand the address to another program.
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  // Camera, microphone, location, notifications, screen sharing, pointer lock.
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, Feature feature) { setFeaturePermission(origin, feature, PermissionDeniedByUser); });
  connect(this, &QWebEnginePage::fullScreenRequested, this, [](QWebEngineFullScreenRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
    QWebEngineCertificateError e = error;
    if (ChainTrustedByFile(e.certificateChain(), e.url().host(), FForm->ExtraCAFile)) e.acceptCertificate();
    else e.rejectCertificate();
  });
}

void TWebResultPage::javaScriptAlert(const QUrl&, const QString& msg) { FForm->ShowPageNote(msg); }

bool TWebResultPage::javaScriptConfirm(const QUrl&, const QString& msg) {
  FForm->ShowPageNote(msg);
  return false;
}

bool TWebResultPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString&, QString*) {
  FForm->ShowPageNote(msg);
  return false;
}

QStringList TWebResultPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) { return {}; }

bool TWebResultPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Frames are not examined, only the main window.
  if (!isMainFrame) return true;
  return FForm->WebBrowser_V11BeforeNavigate(url, type);
}

QWebEnginePage* TWebResultPage::createWindow(WebWindowType) {
  // A browsable page's links to new windows open in place (scripts open none);
  // an answer page opens none.
  return FForm->Browsable ? this : nullptr;
}

TResultViewer::TResultViewer(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Web view"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
  // Its normal bounds, frame included, for when the user restores it; the frame
  // is asked of the window manager, so the native window is made first.
  winId();
  Program().SetOuterBounds(this, Program().CenteredOnPrimaryScreen(QSize(620, 420)));
  setWindowState(Qt::WindowMaximized);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  TopPanel = new QFrame(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  TopPanel->setFixedHeight(35);
  QFont stripFont(QStringLiteral("Arial"));
  stripFont.setPixelSize(13);
  TopPanel->setFont(stripFont);
  // The label sits at a fixed place; only the right-hand panel follows the width.
  StatusLbl = new QLabel(tr("Status"), TopPanel);
  StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
  StatusLbl->setGeometry(8, 8, 38, 16);
  StatusLbl->hide();
  auto* strip = new QHBoxLayout(TopPanel);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->addStretch();
  ButtonPanel = new QFrame(TopPanel);
  ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
  ButtonPanel->setFixedSize(237, 35);
  strip->addWidget(ButtonPanel);

  ProgressBar = new QProgressBar(ButtonPanel);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(9, 10, 65, 13);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setAccessibleName(tr("Progress"));
  ProgressBar->hide();

  OkButton = new QPushButton(tr("OK"), ButtonPanel);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  OkButton->setGeometry(80, 4, 75, 25);
  OkButton->setDefault(true);
  OkButton->setToolTip(tr("Press this button to accept"));
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

  CancelButton = new QPushButton(tr("Cancel"), ButtonPanel);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setGeometry(158, 4, 75, 25);
  CancelButton->setToolTip(tr("Press this button to abandon"));
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  outer->addWidget(TopPanel);

  PagePanel = new QFrame(this);
  PagePanel->setObjectName(QStringLiteral("PagePanel"));
  PagePanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* inner = new QVBoxLayout(PagePanel);
  inner->setContentsMargins(2, 2, 2, 2);
  WebView = new QWebEngineView(PagePanel);
  WebView->setObjectName(QStringLiteral("WebView"));
  WebView->setAccessibleName(tr("Answer page"));
  auto* page = new TWebResultPage(WebResultProfile(), this);
  page->setParent(WebView);
  WebView->setPage(page);
  inner->addWidget(WebView);
  outer->addWidget(PagePanel, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(19);
  outer->addWidget(StatusBar);

  connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) { WebBrowser_V11ProgressChange(percent, 100); });
  connect(page, &QWebEnginePage::linkHovered, this, &TResultViewer::WebBrowser_V11StatusTextChange);
  // A refused navigation ends with loadFinished(false) as well; the window takes no notice of failures.
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (FFirstLoadPending) QTimer::singleShot(300, this, [this] { FHoldMaximized = false; });
    FFirstLoadPending = false;
    WebViewDownloadComplete();
  });
}

TResultViewer::~TResultViewer() {
  if (FHooked) FormHide();
  if (!FAllowed.isEmpty()) WebResultGuard().Withdraw(FAllowed);
}

void TResultViewer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  try {
    FormShow();
  } catch (...) {
    // Raised again by ShowWebResult once the modal loop is left.
    ShowFailure = std::current_exception();
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
  }
}

void TResultViewer::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && FHoldMaximized && !(windowState() & Qt::WindowMaximized))
    QTimer::singleShot(0, this, [this] {
      if (FHoldMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    });
}

void TResultViewer::hideEvent(QHideEvent* event) {
  if (!event->spontaneous() && FHooked) FormHide();
  QDialog::hideEvent(event);
}

void TResultViewer::FormShow() {
  const QUrl url = AddressUrl(Address);
  FFirstLoadPending = true;
  FFirstSeen = false;
  FHoldMaximized = true;
  LoadJarIntoProfile(WebView->page()->profile());
  // An answer page is a local file: it alone. A service page: its origin.
  if (!FAllowed.isEmpty()) WebResultGuard().Withdraw(FAllowed);
  FAllowed = url;
  WebResultGuard().Allow(FAllowed);
  WebView->load(url);
  // Cleared only now: the engine asks about the first navigation after load() returned,
  // and FFirstLoadPending lets that one through.
  if (!Browsable) NavigationAllowed = false;
  Program().ApplyFont(this, EntryFont);
  SavedOnMessage = gMessageHook;
  SetMessageHook(this);
  FHooked = true;
}

void TResultViewer::FormHide() {
  FHooked = false;
  if (gMessageHook == this) SetMessageHook(SavedOnMessage);
}

bool TResultViewer::eventFilter(QObject* watched, QEvent* event) {
  if (FHooked && AppMessage(watched, event)) return true;
  return QDialog::eventFilter(watched, event);
}

bool TResultViewer::AppMessage(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || FPassingKey) return false;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // While the refusal box is up the page takes no keys.
      if (FRefusalsOpen == 0 && IsPageWidget(watched)) {
        EnterInPage(watched, *static_cast<QKeyEvent*>(event));
        return true;
      }
      CloseWith(QDialog::Accepted);
      return true;
    case Qt::Key_Escape:
      CloseWith(QDialog::Rejected);
      return true;
    default:
      return false;
  }
}

bool TResultViewer::IsPageWidget(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  return widget && (widget == WebView || WebView->isAncestorOf(widget));
}

void TResultViewer::EnterInPage(QObject* target, const QKeyEvent& key) {
  const QPointer<TResultViewer> self(this);
  const QPointer<QObject> to(target);
  std::shared_ptr<QKeyEvent> press(static_cast<QKeyEvent*>(key.clone()));
  WebView->page()->runJavaScript(
      QString::fromLatin1(kFocusInPageScript), QWebEngineScript::ApplicationWorld, [self, to, press](const QVariant& inside) {
        if (!self || !self->isVisible()) return;
        if (!inside.toBool() || !to) {
          self->CloseWith(QDialog::Accepted);
          return;
        }
        // Not from inside the engine's callback.
        QTimer::singleShot(0, self, [self, to, press] {
          if (!self || !to) return;
          QKeyEvent release(QEvent::KeyRelease, press->key(), press->modifiers(), press->nativeScanCode(),
                            press->nativeVirtualKey(), press->nativeModifiers(), press->text());
          self->FPassingKey = true;
          QCoreApplication::sendEvent(to, press.get());
          QCoreApplication::sendEvent(to, &release);
          self->FPassingKey = false;
        });
      });
}

void TResultViewer::CloseWith(int result) {
  // The refusal box is modal on top of us: close once the user has closed it.
  if (FRefusalsOpen > 0) {
    FPendingResult = result;
    return;
  }
  done(result);
}

bool TResultViewer::WebBrowser_V11BeforeNavigate(const QUrl& url, QWebEnginePage::NavigationType type) {
  bool allowed = NavigationAllowed;
  if (!allowed && FFirstLoadPending) {
    // The navigation FormShow started, and the server's redirects of it, which
    // come before anything is shown; a script's or a refresh's come after.
    allowed = !FFirstSeen ||
              (type == QWebEnginePage::NavigationTypeRedirect && WebView->page()->url().isEmpty());
    FFirstSeen = true;
  }
  if (allowed) {
    WebBrowser_V11StatusTextChange(url.toDisplayString());
    return true;
  }
  // One box per page load: a page that moves on again and again would keep
  // the user in boxes. The later ones are refused in silence.
  if (FRefusalShown) {
    LogLine("Web view: refused a further navigation to " + url.toDisplayString().toStdString());
    return false;
  }
  FRefusalShown = true;
  // Shown once the engine has its answer; a modal loop inside its callback is not safe.
  if (type == QWebEnginePage::NavigationTypeLinkClicked && IsSignUpLink(url))
    QTimer::singleShot(0, this, &TResultViewer::OpenSignUp);
  else
    QTimer::singleShot(0, this, &TResultViewer::ShowRefusal);
  return false;
}

void TResultViewer::LogLine(const std::string& line) const {
  if (Log) Log(line);
}

void TResultViewer::ShowPageNote(const QString& text) { StatusBar->showMessage(text.left(200).simplified()); }
// The answer page is a local file: its link to the service's page reads as one
// on no host.
bool TResultViewer::IsSignUpLink(const QUrl& url) const {
  if (SignUpAddress.empty()) return false;
  const QUrl signUp(ToQ(SignUpAddress));
  if (url.path() != signUp.path() || url.hasQuery() != signUp.hasQuery()) return false;
  if (url.isLocalFile()) return url.host().isEmpty();
  return url.scheme() == signUp.scheme() && url.host() == signUp.host() && url.port(80) == signUp.port(80);
}

// "Register now" on a page that says the cookie is missing: the service's own
// sign-up page, browsable, over this one.
void TResultViewer::OpenSignUp() {
  if (!isVisible()) return;
  ++FRefusalsOpen;
  Seam->ShowWebResult(SignUpAddress, true, FromQ(tr("Close window and return to the answer")),
                     FromQ(tr("Close window and return to the answer")), FromQ(tr("Register with Corvalen")));
  --FRefusalsOpen;
  if (FRefusalsOpen == 0 && FPendingResult >= 0) done(FPendingResult);
}

void TResultViewer::ShowRefusal() {
  if (!isVisible()) return;
  ++FRefusalsOpen;
  Seam->MessageBox(FromQ(tr("Please, use OK and Cancel buttons below!")), TMsgKind::Error, TMsgButtons::Ok);
  --FRefusalsOpen;
  if (FRefusalsOpen == 0 && FPendingResult >= 0) done(FPendingResult);
}

void TResultViewer::SetPageProgress(int value) {
  ProgressBar->setValue(std::clamp(value, 0, 100));
  ProgressBar->setVisible(value > 0);
  StatusLbl->setVisible(ProgressBar->isVisibleTo(ButtonPanel));
}

void TResultViewer::HidePageProgress() {
  ProgressBar->hide();
  StatusLbl->hide();
}

void TResultViewer::WebBrowser_V11ProgressChange(int progress, int progressMax) {
  if (progressMax == 0) {
    SetPageProgress(0);
    return;
  }
  SetPageProgress(Program().MulDiv(progress, 100, progressMax));
  if (ProgressBar->value() == 100) HidePageProgress();
}

void TResultViewer::WebBrowser_V11StatusTextChange(const QString& text) {
  StatusLbl->setText(text);
  StatusLbl->adjustSize();
  StatusLbl->resize(std::max(StatusLbl->width(), 38), std::max(StatusLbl->height(), 16));
  StatusLbl->setVisible(ProgressBar->isVisibleTo(ButtonPanel));
}

void TResultViewer::WebViewDownloadComplete() { HidePageProgress(); }

bool RunResultViewer(const std::string& address, bool browsable, const std::string& okHint,
                     const std::string& cancelHint, const TWebResultHost& host) {
  TResultViewer form;
  form.EntryFont = host.EntryFont;
  form.Seam = host.Dialogs;
  form.ExtraCAFile = host.ExtraCAFile;
  form.Log = host.Log;
  form.SignUpAddress = host.SignUpAddress;
  if (!host.Title.empty()) form.setWindowTitle(ToQ(host.Title));
  form.NavigationAllowed = true;
  form.Address = address;
  form.Browsable = browsable;
  form.OkButton->setToolTip(ToQ(okHint));
  form.CancelButton->setToolTip(ToQ(cancelHint));
  const int result = form.exec();
  if (form.ShowFailure) std::rethrow_exception(form.ShowFailure);
  return result == QDialog::Accepted;
}

void UseProgram(const TWebResultProgram& program) { gProgram = &program; }
