#include "Unit4.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <memory>

#include "Font.h"
#include "PMConfig.h"
#include "QtText.h"
#include "StrUtils.h"

namespace {
std::unique_ptr<TForm4> gProgressDialog;

void ProcessMessages() { QCoreApplication::processEvents(); }
}  // namespace

TForm4::TForm4() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Form4");
  setWindowTitle("Performing...");
  setFixedSize(288, 115);
  QFont font("Arial");
  font.setPixelSize(13);
  setFont(font);

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(16, 16, 257, 16);
  Label1->setAlignment(Qt::AlignCenter);
  QFont bold = font;
  bold.setBold(true);
  Label1->setFont(bold);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(16, 48, 257, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  Button1 = new QPushButton("Cancel", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(107, 80, 75, 25);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
}

void TForm4::Button1Click() {
  Cancelled = true;
  emit CancelClicked();
}

void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TForm4::FormShow() {
  ApplyFont(this, ProgramConfig().EntryFont);
  ApplyFont(Label1, ProgramConfig().TitleFont);
}

void TForm4::closeEvent(QCloseEvent* event) { event->ignore(); }

void TForm4::reject() { Button1->click(); }

void ShowProgress(const std::string& text) {
  if (!gProgressDialog) {
    gProgressDialog = std::make_unique<TForm4>();
    TForm4& d = *gProgressDialog;
    d.PreviousActiveForm = QApplication::activeWindow();
    // Before the dialog is shown, so that it stays enabled itself.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == &d || !w->isVisible() || !w->isEnabled()) continue;
      w->setEnabled(false);
      d.DisabledWindows.emplace_back(w);
    }
    d.show();
    d.activateWindow();
    SetProgressText(text);
  }
  ++gProgressDialog->ShowCount;
  ProcessMessages();
}

void SetProgressText(const std::string& text) {
  if (!gProgressDialog) return;
  gProgressDialog->Label1->setText(ToQ(text));
  ProcessMessages();
}

bool SetProgressPercent(std::int32_t value, std::int32_t total) {
  ProcessMessages();
  if (!gProgressDialog) return true;
  gProgressDialog->ProgressBar1->setValue(MulDiv(value, 100, total));
  ProcessMessages();
  return !gProgressDialog || !gProgressDialog->Cancelled;
}

void HideProgress() {
  if (gProgressDialog && --gProgressDialog->ShowCount <= 0) {
    std::unique_ptr<TForm4> d = std::move(gProgressDialog);
    d->hide();
    for (const auto& w : d->DisabledWindows)
      if (w) w->setEnabled(true);
    if (d->PreviousActiveForm) {
      d->PreviousActiveForm->activateWindow();
      d->PreviousActiveForm->setFocus();
    }
  }
  ProcessMessages();
}

TForm4* ProgressDialog() { return gProgressDialog.get(); }
