#pragma once
#include <QFont>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// The font the program's fixed-pixel windows are drawn for: Arial, 13 px.
QFont DesignFont();
// How much taller a font's lines are than the design font's; 1 for a font
// no larger.
double FontScale(const QFont& font);

// A window laid out in fixed pixels, grown with its font: every place and
// size by FontScale, each control at least as large as its text needs and
// pushed on past a neighbour that grew, each group box around what it holds,
// a control centred in the design centred again, and the window around it
// all. At the design font or a smaller one every control keeps its design
// place, so stored placements and sizes stay as they are.
class TGrowingLayout {
public:
  // The window's controls as they stand now are the design.
  explicit TGrowingLayout(QWidget* window);
  // Lays the controls out for the window's font; the window's size for it.
  QSize Apply();
  // The scale the last Apply used.
  double Scale() const { return FScale; }

private:
  struct TItem {
    QWidget* Widget;
    QRect Design;
    std::vector<TItem> Children;
  };
  static std::vector<TItem> Take(QWidget* container);
  QSize LayOut(std::vector<TItem>& items, QSize design) const;
  static void Restore(const std::vector<TItem>& items);

  QWidget* FWindow;
  QSize FDesignSize;
  std::vector<TItem> FItems;
  double FScale = 1.0;
};
