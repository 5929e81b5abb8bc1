/*
 * Keeps one shared, counted progress dialog on screen while the calling code goes on running. The
 * first ShowProgress builds it, nested calls only raise ShowCount, and the HideProgress that
 * brings the count down to zero destroys it. In between, SetProgressText and SetProgressPercent
 * update the controls and pump pending events, which is when repaints and Cancel clicks get
 * through. Other event handlers can therefore run inside these calls.
 */
#include "transport/ProgressDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <memory>

#include "support/Font.h"
#include "settings/ProgramConfig.h"
#include "support/QtText.h"
#include "support/core/StrUtils.h"

namespace {
std::unique_ptr<TProgressDialog> gProgressDialog;

void ProcessMessages() { QCoreApplication::processEvents(); }
}  // namespace

TProgressDialog::TProgressDialog() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Form4");
  setWindowTitle(tr("Performing..."));
  setFixedSize(288, 115);
  QFont font("Arial");
  font.setPixelSize(13);
  setFont(font);

  StatusLabel = new QLabel(this);
  StatusLabel->setObjectName("StatusLabel");
  StatusLabel->setGeometry(16, 16, 257, 16);
  StatusLabel->setAlignment(Qt::AlignCenter);
  QFont bold = font;
  bold.setBold(true);
  StatusLabel->setFont(bold);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setGeometry(16, 48, 257, 17);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setAccessibleName(tr("Progress"));

  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(107, 80, 75, 25);
  // Enter presses it, as Esc does.
  CancelButton->setDefault(true);
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  FLayout = std::make_unique<TGrowingLayout>(this);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
}

void TProgressDialog::CancelButtonClick() {
  // The flag is set before the signal, so a caller woken by CancelClicked already gets false from
  // SetProgressPercent.
  Cancelled = true;
  emit CancelClicked();
}

void TProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TProgressDialog::FormShow() {
  ApplyFont(this, ProgramConfig().EntryFont);
  ApplyFont(StatusLabel, ProgramConfig().TitleFont);
  GrowWithFont();
}

void TProgressDialog::GrowWithFont() {
  const QSize size = FLayout->Apply();
  if (size == this->size()) return;
  // Resizing keeps the top left corner, so the centre is taken beforehand and the frame moved back
  // onto it.
  const QPoint centre = frameGeometry().center();
  setFixedSize(size);
  QRect r = frameGeometry();
  r.moveCenter(centre);
  move(r.topLeft());
}

// Refuses the close request, so the dialog stays up while the work behind it goes on.
void TProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

void TProgressDialog::reject() { CancelButton->click(); }

// A nested call is counted but its text is not used: the line keeps what it showed.
void ShowProgress(const std::string& text) {
  if (!gProgressDialog) {
    gProgressDialog = std::make_unique<TProgressDialog>();
    TProgressDialog& d = *gProgressDialog;
    // Read before show, since the dialog itself may be the active window afterwards.
    d.PreviousActiveForm = QApplication::activeWindow();
    // The other windows take no input while it is up, yet keep their look:
    // disabling them would grey every field. Shown, not run: the caller goes on.
    d.setWindowModality(Qt::ApplicationModal);
    d.show();
    d.activateWindow();
    SetProgressText(text);
  }
  ++gProgressDialog->ShowCount;
  ProcessMessages();
}

void SetProgressText(const std::string& text) {
  if (!gProgressDialog) return;
  gProgressDialog->StatusLabel->setText(ToQ(text));
  gProgressDialog->GrowWithFont();
  ProcessMessages();
}

bool SetProgressPercent(std::int32_t value, std::int32_t total) {
  ProcessMessages();
  if (!gProgressDialog) return true;
  // A value of 1 with a total of 4 moves the bar to 25.
  gProgressDialog->ProgressBar->setValue(MulDiv(value, 100, total));
  ProcessMessages();
  // The events pumped above may have taken the dialog down, hence the second test; without a
  // dialog nothing counts as cancelled.
  return !gProgressDialog || !gProgressDialog->Cancelled;
}

void HideProgress() {
  if (gProgressDialog && --gProgressDialog->ShowCount <= 0) {
    // Moved out of the global first, so ProgressDialog already answers nullptr during the hiding
    // and refocusing. The window is destroyed at the end of this block, before events are pumped
    // again.
    std::unique_ptr<TProgressDialog> d = std::move(gProgressDialog);
    d->hide();
    // The QPointer is null if that window was destroyed in the meantime.
    if (d->PreviousActiveForm) {
      // The window's own focused control gets the keys again, not the window.
      d->PreviousActiveForm->activateWindow();
      if (!d->PreviousActiveForm->focusWidget()) d->PreviousActiveForm->setFocus();
    }
  }
  ProcessMessages();
}

TProgressDialog* ProgressDialog() { return gProgressDialog.get(); }
