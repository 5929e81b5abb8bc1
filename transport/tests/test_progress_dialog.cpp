#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "settings/ProgramConfig.h"
#include "tests/kit/Clipping.h"
#include "transport/ProgressDialog.h"

namespace {

QString Line() { return ProgressDialog() ? ProgressDialog()->StatusLabel->text() : QString(); }
int Bar() { return ProgressDialog() ? ProgressDialog()->ProgressBar->value() : -2; }

TEST(ProgressDialog, Layout) {
  ShowProgress("Sending a message...");
  TProgressDialog* d = ProgressDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->ProgressBar->isTextVisible());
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

TEST(ProgressDialog, GrowsWithALargeFontAndItsLineAroundItsCentre) {
  TPMConfig saved;
  saved.Assign(ProgramConfig());
  ProgramConfig().EntryFont.Name = ProgramConfig().TitleFont.Name = "DejaVu Sans";
  ProgramConfig().EntryFont.Size = ProgramConfig().TitleFont.Size = 20;
  ShowProgress("Sending request...");
  TProgressDialog* d = ProgressDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_GT(d->width(), 288);
  EXPECT_GT(d->height(), 115);
  ExpectNothingClipped(d);
  const QPoint centre = d->frameGeometry().center();
  const int width = d->width();
  SetProgressText("A much longer line than the dialog was first shown with...");
  EXPECT_GT(d->width(), width);
  ExpectNothingClipped(d);
  EXPECT_LE((d->frameGeometry().center() - centre).manhattanLength(), 2);  // rounding, each way
  // The button stays in the middle.
  EXPECT_LE(std::abs(d->CancelButton->geometry().center().x() - d->width() / 2), 1);
  HideProgress();
  ProgramConfig().Assign(saved);
  // At the program's own font, the design's size again.
  ShowProgress("Sending request...");
  ASSERT_NE(ProgressDialog(), nullptr);
  EXPECT_EQ(ProgressDialog()->size(), QSize(288, 115));
  HideProgress();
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

// A key as the window system delivers it to the dialog's focused control.
void PressInDialog(Qt::Key key) {
  TProgressDialog* d = ProgressDialog();
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  ASSERT_EQ(QApplication::focusWidget(), d->CancelButton);
  QTest::keyClick(d->windowHandle(), key);
}

TEST(ProgressDialog, CancelHoldsUntilTheDialogGoes) {
  const struct {
    const char* how;
    std::function<void()> cancel;
  } cases[] = {
      {"button", [] { ProgressDialog()->CancelButton->click(); }},
      {"Esc", [] { PressInDialog(Qt::Key_Escape); }},
      {"Enter on the focused Cancel", [] { PressInDialog(Qt::Key_Return); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ShowProgress("x");
    ShowProgress("inner");
    EXPECT_TRUE(SetProgressPercent(1, 2));
    c.cancel();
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

TEST(ProgressDialog, OtherWindowsTakeNoInputButKeepTheirLookAndGetTheFocusBack) {
  QWidget main;
  auto* edit = new QLineEdit(&main);
  auto* button = new QPushButton(QStringLiteral("b"), &main);
  button->move(0, 40);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  main.show();
  main.activateWindow();
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  const QPoint onButton = button->geometry().center();
  // What the user does to the window, through the window system.
  const auto poke = [&] {
    QTest::keyClick(main.windowHandle(), Qt::Key_A);
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, onButton);
  };

  ShowProgress("x");
  ShowProgress("y");
  HideProgress();
  EXPECT_TRUE(main.isEnabled()) << "blocked, not greyed";
  EXPECT_TRUE(edit->isEnabled());
  poke();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(edit->text(), "");
  HideProgress();
  QApplication::processEvents();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
  EXPECT_EQ(QApplication::activeWindow(), &main);
  poke();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->text(), "a");
}

}  // namespace
