#include "BuildConfig.h"
#include "composer/Entry.h"

#include "settings/SettingsStore.h"

#include <QApplication>

#include <filesystem>
#include <functional>
#include <utility>

#include "composer/SentArticles.h"
#include "support/Application.h"
#include "support/Controls.h"
#include "support/DialogSeam.h"
#include "support/LogFile.h"
#include "support/core/StrUtils.h"
#include "composer/ComposerWindow.h"
#include "transport/ScratchFiles.h"
#include "support/core/Texts.h"

namespace {

// Names the folder the log is really in.
std::string ReportTail() {
  const std::string folder = std::filesystem::path(LogFile().FileName()).parent_path().string();
  return FormatText(TrText("Entry", ", with a detailed description of what you were doing when this error occured. "
                                    "Include a .log file from %1."),
                    {folder == ProgramFolder() ? FormatText(TrText("Entry", "the program directory (%1)"), {folder})
                                               : folder});
}

THaltFunc& HaltFunc() {
  static THaltFunc halt;
  return halt;
}

std::string MessageOf(const std::exception& e) {
  if (const auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return e.what();
}

void Halt(int code) {
  if (HaltFunc()) HaltFunc()(code);
  else TApplication::Halt(code);
}

// Where the settings store gets its root, before anything reads a setting.
// Everything the program remembers lives under this key.
void PrepareSettings() { AppIni().SetAppKey("\\Tavimere Software\\Pellomar\\1.0"); }

// Runs a job once a window has drawn its first frame: a call merely posted at
// show() comes before that, since the window manager's expose arrives later.
class TAfterFirstFrame : public QObject {
public:
  TAfterFirstFrame(QWidget* window, std::function<void()> job) : FJob(std::move(job)) {
    window->installEventFilter(this);
  }
  // The frame is drawn within the expose's handling, so a call posted from
  // its paint event comes after the frame is on screen.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && FJob) {
      watched->removeEventFilter(this);
      QMetaObject::invokeMethod(this, [this] { RunNow(); }, Qt::QueuedConnection);
    }
    return false;
  }
  void RunNow() {
    if (auto job = std::exchange(FJob, nullptr)) job();
  }

private:
  std::function<void()> FJob;
};

}  // namespace

std::string StartupFailureText(std::string_view message) {
  return FormatText(TrText("Entry", "Fatal error occured during the startup:\r\r>> %1 <<\r\rPlease report this message "
                                    "to %2%3\r\rProgram exits..."),
                    {message, PELLOMAR_SUPPORT_EMAIL, ReportTail()});
}

std::string RuntimeFailureText(std::string_view message) {
  return FormatText(TrText("Entry", "Fatal error occured during the execution:\r\r>> %1 <<\r\rPlease report this "
                                    "message to %2%3\r\r>> It is strongly recommended to terminate the application! "
                                    "<<\r\rBut all unsaved data will be lost.\rTerminate the application now?"),
                    {message, PELLOMAR_SUPPORT_EMAIL, ReportTail()});
}

void SetHaltFunc(THaltFunc halt) { HaltFunc() = std::move(halt); }

void LogFailure(const std::exception& e) {
  // The report must follow whatever happens here.
  try {
    LogFile().LogException(e);
  } catch (...) {
  }
}

void AppException(const std::exception& e) {
  LogFailure(e);
  if (Dialogs().MessageBox(RuntimeFailureText(MessageOf(e)), TMsgKind::Error, TMsgButtons::YesNo) !=
      TModalResult::Yes)
    return;
  if (auto* app = Application()) app->Terminate();
  // At once: no close query, nothing saved.
  Halt(1);
}

void ShowHintIn(QWidget* form, const std::string& hint) {
  if (!form) return;
  const auto bars = form->findChildren<QStatusBar*>();
  if (bars.isEmpty()) return;
  const std::string text = GetLongHint(hint);
  if (auto* bar = qobject_cast<TStatusBar*>(bars.first())) {
    if (bar->PanelCount() > 0) bar->SetPanelText(bar->PanelCount() - 1, text);
    else bar->SetSimpleText(text);
  } else if (text.empty()) {
    bars.first()->clearMessage();
  } else {
    bars.first()->showMessage(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
  }
}

void AppHint() {
  auto* app = Application();
  if (!app) return;
  ShowHintIn(app->ActiveForm(), app->Hint());
}

int RunEntry(TApplication& app, const TWindowFactory& createForm) {
  std::unique_ptr<TComposerWindow> form;
  try {
    PrepareSettings();
    app.SetTitle("Pellomar");
    form = createForm();
  } catch (const std::exception& e) {
    LogFailure(e);
    ShowErrorBox(StartupFailureText(MessageOf(e)));
    app.Terminate();
  }
  if (app.Terminated() || !form) return 1;
  // The program ends when the composer window closes, whatever else is open.
  app.setQuitOnLastWindowClosed(false);
  QObject::connect(form.get(), &TComposerWindow::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  // A crashed run's scratch folders hold its last answer page; swept once the
  // window is up, as a full temporary folder takes a while to read.
  TAfterFirstFrame sweep(form.get(), [] { RemoveLeftoverTempDirs(kScratchPrefix); });
  form->show();
  const int code = app.exec();
  // A window closed before it was ever drawn.
  sweep.RunNow();
  return code;
}

int RunCancelEntry(TApplication& app, const std::string& file) {
  try {
    PrepareSettings();
    app.SetTitle("Pellomar");
    return RunCancelCommand(file);
  } catch (const std::exception& e) {
    LogFailure(e);
    ShowErrorBox(StartupFailureText(MessageOf(e)));
    return 1;
  }
}

int RunEntry(TApplication& app) {
  return RunEntry(app, [] { return std::make_unique<TComposerWindow>(); });
}
