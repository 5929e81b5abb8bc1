// A fixed-pixel layout grown with its window's font and back again.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetricsF>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>

#include "support/GrowingLayout.h"
#include "tests/kit/Clipping.h"

namespace {

struct TWindow {
  TWindow() {
    window.resize(200, 120);
    group = new QGroupBox(QStringLiteral("Group"), &window);
    group->setGeometry(8, 8, 184, 60);
    first = new QPushButton(QStringLiteral("First button"), group);
    first->setGeometry(8, 24, 80, 25);
    second = new QPushButton(QStringLiteral("Second"), group);
    second->setGeometry(96, 24, 80, 25);
    // Centred below the group.
    cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    cancel->setGeometry(62, 84, 76, 25);
  }
  QWidget window;
  QGroupBox* group;
  QPushButton* first;
  QPushButton* second;
  QPushButton* cancel;
};

// The design font's line height is written down, not measured: it must be what
// the design font measures, or every window would grow or shrink a little.
TEST(GrowingLayout, ScalesByTheDesignFontsMeasuredLines) {
  const double design = QFontMetricsF(DesignFont()).height();
  QFont small(QStringLiteral("DejaVu Sans"), 9), large(QStringLiteral("DejaVu Sans"), 24), taller = DesignFont();
  taller.setPixelSize(14);
  for (const QFont& f : {DesignFont(), small, large, taller})
    EXPECT_DOUBLE_EQ(FontScale(f), std::max(1.0, QFontMetricsF(f).height() / design)) << f.toString().toStdString();
}

TEST(GrowingLayout, GrowsWithTheFontAndComesBackToTheDesign) {
  TWindow w;
  TGrowingLayout layout(&w.window);
  const QRect first = w.first->geometry(), cancel = w.cancel->geometry(), group = w.group->geometry();
  // The program's own font: nothing moves.
  w.window.setFont(DesignFont());
  EXPECT_EQ(layout.Apply(), QSize(200, 120));
  EXPECT_EQ(layout.Scale(), 1.0);
  EXPECT_EQ(w.first->geometry(), first);

  w.window.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
  const QSize grown = layout.Apply();
  EXPECT_GT(layout.Scale(), 2.0);
  w.window.setFixedSize(grown);
  ExpectNothingClipped(&w.window);
  // The second button keeps the design's gap to the first, which grew.
  EXPECT_EQ(w.second->x() - (w.first->x() + w.first->width()), qRound(8 * layout.Scale()));
  // Below the group that grew, and still in the middle.
  EXPECT_GE(w.cancel->y(), w.group->y() + w.group->height());
  EXPECT_LE(std::abs(2 * w.cancel->x() + w.cancel->width() - grown.width()), 1);

  w.window.setFont(DesignFont());
  EXPECT_EQ(layout.Apply(), QSize(200, 120));
  EXPECT_EQ(w.first->geometry(), first);
  EXPECT_EQ(w.cancel->geometry(), cancel);
  EXPECT_EQ(w.group->geometry(), group);
}

}  // namespace
