#include "support/GrowingLayout.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

int Scaled(int v, double k) { return static_cast<int>(std::lround(v * k)); }

int Right(const QRect& r) { return r.x() + r.width(); }
int Bottom(const QRect& r) { return r.y() + r.height(); }

// The size its text needs, in the width it has where its text wraps.
QRect Fitted(QWidget* w, QRect r) {
  const QSize hint = w->sizeHint();
  if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
    r.setHeight(std::max(r.height(), label->heightForWidth(r.width())));
  } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
    r.setSize(r.size().expandedTo(hint));
  } else {
    // Fields and bars: as wide as the design says, as tall as a line needs.
    r.setHeight(std::max(r.height(), hint.height()));
  }
  return r;
}

}  // namespace

QFont DesignFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  return font;
}

double FontScale(const QFont& font) {
  // Arial's ascent and descent at 13 px, in FreeType's 64ths of a pixel (its
  // free clones have the same metrics): measured, it would cost the start a
  // face that nothing draws.
  constexpr double kDesignHeight = (753 + 176) / 64.0;
  return std::max(1.0, QFontMetricsF(font).height() / kDesignHeight);
}

TGrowingLayout::TGrowingLayout(QWidget* window) : FWindow(window), FDesignSize(window->size()), FItems(Take(window)) {}

std::vector<TGrowingLayout::TItem> TGrowingLayout::Take(QWidget* container) {
  std::vector<TItem> items;
  for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isWindow()) continue;
    TItem item{w, w->geometry(), {}};
    // A group box's controls are its own; other widgets' children are their parts.
    if (qobject_cast<QGroupBox*>(w)) item.Children = Take(w);
    items.push_back(std::move(item));
  }
  // Reading order: a control is pushed only by those laid out before it.
  std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    return a.Design.y() != b.Design.y() ? a.Design.y() < b.Design.y() : a.Design.x() < b.Design.x();
  });
  return items;
}

void TGrowingLayout::Restore(const std::vector<TItem>& items) {
  for (const TItem& item : items) {
    item.Widget->setGeometry(item.Design);
    Restore(item.Children);
  }
}

QSize TGrowingLayout::Apply() {
  FScale = FontScale(FWindow->font());
  if (FScale == 1.0) {
    Restore(FItems);
    return FDesignSize;
  }
  return LayOut(FItems, FDesignSize);
}

QSize TGrowingLayout::LayOut(std::vector<TItem>& items, QSize design) const {
  const double k = FScale;
  std::vector<QRect> placed;
  QSize needed(Scaled(design.width(), k), Scaled(design.height(), k));
  for (std::size_t i = 0; i < items.size(); ++i) {
    TItem& item = items[i];
    const QRect d = item.Design;
    QRect r(Scaled(d.x(), k), Scaled(d.y(), k), Scaled(d.width(), k), Scaled(d.height(), k));
    if (!item.Children.empty() || qobject_cast<QGroupBox*>(item.Widget)) {
      r.setSize(r.size().expandedTo(LayOut(item.Children, d.size())));
    } else {
      r = Fitted(item.Widget, r);
    }
    // Past a neighbour that grew into it, by the design's gap.
    for (std::size_t j = 0; j < i; ++j) {
      const QRect ds = items[j].Design;
      if (ds.intersects(d)) continue;  // drawn over it in the design
      const bool sideBySide = ds.y() < Bottom(d) && d.y() < Bottom(ds) && Right(ds) <= d.x();
      const bool above = ds.x() < Right(d) && d.x() < Right(ds) && Bottom(ds) <= d.y();
      if (sideBySide) r.moveLeft(std::max(r.x(), Right(placed[j]) + Scaled(d.x() - Right(ds), k)));
      if (above) r.moveTop(std::max(r.y(), Bottom(placed[j]) + Scaled(d.y() - Bottom(ds), k)));
    }
    placed.push_back(r);
    // The design's margins to the container's far edges stay.
    needed = needed.expandedTo(QSize(Right(r) + Scaled(std::max(0, design.width() - Right(d)), k),
                                     Bottom(r) + Scaled(std::max(0, design.height() - Bottom(d)), k)));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const QRect d = items[i].Design;
    QRect& r = placed[i];
    // Centred in the design: a wide control keeps its margins, a narrow one
    // its place in the middle.
    if (std::abs(2 * d.x() + d.width() - design.width()) <= 1) {
      if (2 * d.width() > design.width()) {
        const int margin = Scaled(d.x(), k);
        r = QRect(margin, r.y(), std::max(r.width(), needed.width() - 2 * margin), r.height());
      } else {
        r.moveLeft((needed.width() - r.width()) / 2);
      }
    }
    items[i].Widget->setGeometry(r);
  }
  return needed;
}
