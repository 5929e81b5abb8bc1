#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "transport/ProgressDialog.h"

namespace {

QString Line() { return ProgressDialog() ? ProgressDialog()->StatusLabel->text() : QString(); }
int Bar() { return ProgressDialog() ? ProgressDialog()->ProgressBar->value() : -2; }

TEST(ProgressDialog, Layout) {
  ShowProgress("Sending a message...");
  TProgressDialog* d = ProgressDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->isModal());
  EXPECT_EQ(d->windowTitle(), "Performing...");
  EXPECT_EQ(d->size(), QSize(288, 115));
  EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(d->windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_EQ(d->CancelButton->text(), "Cancel");
  EXPECT_EQ(d->ProgressBar->minimum(), 0);
  EXPECT_EQ(d->ProgressBar->maximum(), 100);
  EXPECT_TRUE(d->StatusLabel->font().bold());  // the configuration's title font
  EXPECT_EQ(d->StatusLabel->alignment(), Qt::AlignCenter);
  HideProgress();
  EXPECT_EQ(ProgressDialog(), nullptr);
}

TEST(ProgressDialog, ShowsNestAndOnlyTheOutermostSetsTheLine) {
  ShowProgress("One");
  ShowProgress("Two");
  EXPECT_EQ(Line(), "One");
  SetProgressText("Three");
  EXPECT_EQ(Line(), "Three");
  SetProgressText("");
  EXPECT_EQ(Line(), "");
  HideProgress();
  ASSERT_NE(ProgressDialog(), nullptr);
  HideProgress();
  EXPECT_EQ(ProgressDialog(), nullptr);
  HideProgress();  // harmless without a dialog
  SetProgressText("nothing");
}

TEST(ProgressDialog, PercentRoundsHalvesUp) {
  ShowProgress("x");
  const struct {
    int Value, Total, Shown;
  } cases[] = {{1, 3, 33}, {2, 3, 67}, {50, 100, 50}, {1, 2, 50}, {1, 200, 1}, {0, 1, 0}, {1, 1, 100}};
  for (const auto& c : cases) {
    EXPECT_TRUE(SetProgressPercent(c.Value, c.Total));
    EXPECT_EQ(Bar(), c.Shown) << c.Value << "/" << c.Total;
  }
  HideProgress();
}

TEST(ProgressDialog, CancelHoldsUntilTheDialogGoes) {
  for (const bool byEscape : {false, true}) {
    ShowProgress("x");
    ShowProgress("inner");
    EXPECT_TRUE(SetProgressPercent(1, 2));
    if (byEscape) {
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(ProgressDialog(), &esc);
    } else {
      ProgressDialog()->CancelButton->click();
    }
    ASSERT_NE(ProgressDialog(), nullptr) << "Cancel does not close the dialog";
    EXPECT_FALSE(SetProgressPercent(1, 2));
    HideProgress();
    EXPECT_FALSE(SetProgressPercent(2, 2));
    HideProgress();
    ShowProgress("again");
    EXPECT_TRUE(SetProgressPercent(1, 2)) << "a new dialog starts without Cancel";
    HideProgress();
  }
}

TEST(ProgressDialog, WithoutADialogPercentGoesOnAndEventsRun) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_TRUE(SetProgressPercent(1, 2));
  EXPECT_TRUE(ran);
}

TEST(ProgressDialog, OtherWindowsAreDisabledAndGetTheFocusBack) {
  QWidget main;
  auto* edit = new QLineEdit(&main);
  QWidget hidden;  // not shown: left alone
  QWidget alreadyOff;
  alreadyOff.setEnabled(false);
  alreadyOff.show();
  main.show();
  main.activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &main);

  ShowProgress("x");
  EXPECT_FALSE(main.isEnabled());
  EXPECT_TRUE(hidden.isEnabled());
  EXPECT_TRUE(ProgressDialog()->isEnabled());
  ShowProgress("y");
  HideProgress();
  EXPECT_FALSE(main.isEnabled());
  HideProgress();
  QApplication::processEvents();
  EXPECT_TRUE(main.isEnabled());
  EXPECT_FALSE(alreadyOff.isEnabled()) << "only the windows it disabled are enabled again";
  EXPECT_EQ(QApplication::activeWindow(), &main);
}

}  // namespace
