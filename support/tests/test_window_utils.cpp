#include <gtest/gtest.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "support/HandCursor.h"
#include "support/WindowUtils.h"

TEST(WindowUtils, CenteredPosition) {
  struct Case {
    QSize screen, form;
    QPoint want;
  } cases[] = {
      {{1024, 768}, {200, 100}, {412, 334}},
      {{1024, 768}, {1025, 100}, {0, 334}},  // -1 / 2 truncates toward zero
      {{1024, 768}, {1028, 772}, {-2, -2}},
      {{1024, 768}, {1024, 768}, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(CenteredPosition(c.screen, c.form), c.want) << c.form.width();
}

TEST(WindowUtils, CenterOnScreenMovesTheWindow) {
  QWidget form;
  form.resize(200, 100);
  CenterOnScreen(&form);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(form.frameGeometry().topLeft(), CenteredPosition(screen, form.frameGeometry().size()));
  EXPECT_EQ(form.x(), (screen.width() - form.frameGeometry().width()) / 2);
}

TEST(WindowUtils, BusyNestsAndRestoresTheCursorBeforeTheFirst) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  BeginBusy();
  BeginBusy();
  EndBusy();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  SetScreenCursor(crIBeam);  // changed by someone in between
  EndBusy();
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  SetScreenCursor(crCross);
  BeginBusy();
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EndBusy();
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  SetScreenCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The only test that enters cursors: the table is process-wide.
TEST(HandCursor, HandIsTheFirstEntryAndNamesIgnoreCase) {
  EXPECT_EQ(URLHandCursor(), 256);
  EXPECT_EQ(RegisterCursor("urlhand", QCursor(Qt::CrossCursor)), 256);
  EXPECT_EQ(RegisterCursor("Other", QCursor(Qt::CrossCursor)), 257);
  EXPECT_EQ(RegisterCursor("URLHAND", QCursor(Qt::IBeamCursor)), 256);

  const QCursor hand = CursorOf(256);
  EXPECT_EQ(hand.shape(), Qt::BitmapCursor);  // the first cursor stays
  EXPECT_EQ(hand.hotSpot(), QPoint(5, 0));
  const QImage mask = hand.mask().toImage();
  const QImage bits = hand.bitmap().toImage();
  ASSERT_EQ(mask.size(), QSize(32, 32));
  // The hot spot is on the black outline of the fingertip; the corner is transparent.
  EXPECT_NE(mask.pixelIndex(5, 0), mask.pixelIndex(31, 31));
  EXPECT_EQ(bits.pixelIndex(5, 0), bits.pixelIndex(3, 1));   // outline
  EXPECT_NE(bits.pixelIndex(5, 0), bits.pixelIndex(5, 1));   // white inside
  EXPECT_EQ(CursorOf(999).shape(), Qt::ArrowCursor);
}
