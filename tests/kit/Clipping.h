#pragma once
// Whether a window's controls show the whole of their texts: each inside
// its parent, as large as its text needs and clear of its neighbours.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <string>

inline std::string DescribeControl(const QWidget* w) {
  return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString());
}

// The controls of `container`, and of the group boxes in it, recursively.
inline void ExpectNothingClipped(const QWidget* container) {
  const auto children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* w : children) {
    if (w->isWindow() || w->isHidden()) continue;
    const std::string name = DescribeControl(container) + "/" + DescribeControl(w);
    EXPECT_TRUE(container->rect().contains(w->geometry())) << name << " leaves its parent";
    const QSize hint = w->sizeHint();
    const auto* label = qobject_cast<const QLabel*>(w);
    if (label && label->wordWrap()) {
      EXPECT_GE(w->height(), label->heightForWidth(w->width())) << name;
    } else if (label || qobject_cast<const QAbstractButton*>(w)) {
      EXPECT_GE(w->width(), hint.width()) << name;
      EXPECT_GE(w->height(), hint.height()) << name;
    } else if (qobject_cast<const QLineEdit*>(w)) {
      EXPECT_GE(w->height(), hint.height()) << name;
    }
    // A group box has controls drawn over it; others stay apart.
    if (qobject_cast<const QGroupBox*>(w)) {
      ExpectNothingClipped(w);
      continue;
    }
    for (const QWidget* other : children) {
      if (other == w || other->isHidden() || other->isWindow() || qobject_cast<const QGroupBox*>(other)) continue;
      EXPECT_FALSE(w->geometry().intersects(other->geometry())) << name << " and " << DescribeControl(other);
    }
  }
}
