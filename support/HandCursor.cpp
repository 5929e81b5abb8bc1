#include "support/HandCursor.h"

#include <QBitmap>
#include <QImage>

namespace {

// '#' black, 'o' white, '.' transparent.
constexpr const char* Hand[32] = {
    "....###.........................",
    "...#ooo#........................",
    "...#ooo#........................",
    "...#ooo#........................",
    "...#ooo#........................",
    "...#ooo#........................",
    "...#ooo####.....................",
    "...#ooo#ooo####.................",
    "...#ooo#ooo#ooo##...............",
    "...#ooo#ooo#ooo#o#..............",
    "##.#ooo#ooo#ooo#oo#.............",
    "#o##ooooooooooo#oo#.............",
    "#oo#ooooooooooooooo#............",
    "#ooo#oooooooooooooo#............",
    ".#ooooooooooooooooo#............",
    ".#ooooooooooooooooo#............",
    "..#oooooooooooooooo#............",
    "..#ooooooooooooooo#.............",
    "...#oooooooooooooo#.............",
    "...#oooooooooooooo#.............",
    "....#oooooooooooo#..............",
    "....#oooooooooooo#..............",
    "....##############..............",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

constexpr int HotX = 5, HotY = 0;

}  // namespace

QCursor HandCursor() {
  // Monochrome pair: the bitmap's set bits are black, the mask's set bits are shown.
  QImage bits(32, 32, QImage::Format_MonoLSB), mask(32, 32, QImage::Format_MonoLSB);
  bits.fill(0);
  mask.fill(0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const char c = Hand[y][x];
      bits.setPixel(x, y, c == '#' ? 1 : 0);
      mask.setPixel(x, y, c == '.' ? 0 : 1);
    }
  return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), HotX, HotY);
}

TCursor URLHandCursor() {
  static const TCursor number = RegisterCursor("URLHand", HandCursor());
  return number;
}
