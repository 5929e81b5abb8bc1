#pragma once
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include "support/GrowingLayout.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The progress dialog: one line, a bar and Cancel. Shown, not run: the caller
// keeps running and drives it through the four functions below, which also let
// pending window events run so that it paints and Cancel works. While it is up
// the other windows take no input (window modality).
class TProgressDialog : public QDialog {
  Q_OBJECT
public:
  TProgressDialog();

  QLabel* StatusLabel;
  QProgressBar* ProgressBar;
  QPushButton* CancelButton;

  bool Cancelled = false;  // never reset while the dialog exists
  std::int32_t ShowCount = 0;
  QPointer<QWidget> PreviousActiveForm;

  void CancelButtonClick();
  // The fixed layout grown with the dialog's fonts and its line; a dialog on
  // screen keeps its centre.
  void GrowWithFont();

signals:
  // Cancel was pressed; lets a sleeping caller wake at once.
  void CancelClicked();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Esc presses Cancel; the dialog itself stays

private:
  void FormShow();

  std::unique_ptr<TGrowingLayout> FLayout;
};

void ShowProgress(const std::string& text);
void SetProgressText(const std::string& text);
// Moves the bar to value × 100 / total; false once Cancel was pressed.
bool SetProgressPercent(std::int32_t value, std::int32_t total);
void HideProgress();

// The dialog while it is up, else nullptr.
TProgressDialog* ProgressDialog();

// One ShowProgress, undone once: by Hide() or when the scope ends.
class TProgressScope {
public:
  explicit TProgressScope(const std::string& text) { ShowProgress(text); }
  ~TProgressScope() { Hide(); }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  void Hide() {
    if (!FShown) return;
    FShown = false;
    HideProgress();
  }

private:
  bool FShown = true;
};
