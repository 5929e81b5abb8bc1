#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "settings/FontSettings.h"
#include "settings/WindowPlacement.h"
#include "support/WindowUtils.h"
#include "tests/kit/TempStore.h"

namespace {
TFont OddFont() {
  TFont f;
  f.Name = "Odd Face";
  f.Size = 23;
  f.Style = fsUnderline | fsStrikeOut;
  f.Color = 0x123456;
  f.CharSet = 77;
  return f;
}
}  // namespace

TEST(FontAndPlacement, StyleTextsWritten) {
  const struct {
    TFontStyles style;
    const char* text;
  } cases[] = {{0, "*"},
               {fsBold, "*fsBold"},
               {fsBold | fsUnderline, "*fsBold,fsUnderline"},
               {fsStrikeOut | fsItalic, "*fsItalic,fsStrikeOut"},
               {fsBold | fsItalic | fsUnderline | fsStrikeOut, "*fsBold,fsItalic,fsUnderline,fsStrikeOut"}};
  for (const auto& c : cases) EXPECT_EQ(FontStyleText(c.style), c.text) << c.style;
}

TEST(FontAndPlacement, StyleTextsRead) {
  const TFontStyles before = fsUnderline;
  const struct {
    const char* text;  // nullptr: no value stored
    TFontStyles style;
  } cases[] = {
      {"*", 0},
      {"*fsbold, FSITALIC", fsBold | fsItalic},
      {"* fsStrikeOut ", fsStrikeOut},
      {"*fsBold,fsBold", fsBold},
      {"*fsBold,", fsBold},
      {"#fsItalic", fsItalic},  // the first character is dropped whatever it is
      {"*fsBold,,fsItalic", before},
      {"*fsHeavy", before},
      {"*fsBold,fsHeavy", before},
      {"fsBold", before},
      {"", before},
      {nullptr, before},
  };
  for (const auto& c : cases) {
    TTempStore fresh;
    if (c.text) AppIni().WriteString("Last", "F.Font.Style", c.text);
    TFont font = OddFont();
    font.Style = before;
    LoadLastFont("F", font);
    EXPECT_EQ(font.Style, c.style) << (c.text ? c.text : "(missing)");
  }
}

TEST(FontAndPlacement, RoundTripIntoAnotherFont) {
  TTempStore temp;
  TFont saved;
  saved.Name = "Courier New";
  saved.Size = 12;
  saved.Style = fsBold | fsItalic;
  saved.Color = clWindowText;
  saved.CharSet = 204;
  SaveLastFont("MsgFont", saved);
  EXPECT_EQ(AppIni().ReadString("Last", "MsgFont.Font.Color", ""), "-2147483640");
  EXPECT_EQ(AppIni().ReadString("Last", "MsgFont.Font.CharSet", ""), "204");
  EXPECT_EQ(AppIni().ReadString("Last", "MsgFont.Font.Size", ""), "12");
  EXPECT_EQ(AppIni().ReadString("Last", "MsgFont.Font.Name", ""), "Courier New");
  EXPECT_EQ(AppIni().ReadString("Last", "MsgFont.Font.Style", ""), "*fsBold,fsItalic");
  TFont loaded = OddFont();
  LoadLastFont("MsgFont", loaded);
  EXPECT_EQ(loaded, saved);
}

TEST(FontAndPlacement, StoredAttributeValues) {
  const struct {
    const char* suffix;
    const char* text;
    TFont (*expect)();
  } cases[] = {
      {"Size", "0", [] { TFont f = OddFont(); f.Size = 1; return f; }},
      {"Size", "-5", [] { TFont f = OddFont(); f.Size = 1; return f; }},
      {"Size", "big", [] { return OddFont(); }},
      {"CharSet", "460", [] { TFont f = OddFont(); f.CharSet = 204; return f; }},
      {"Color", "255", [] { TFont f = OddFont(); f.Color = 255; return f; }},
      {"Name", "", [] { return OddFont(); }},
      {"Name", "A Face Name Longer Than Thirty-One Characters",
       [] { TFont f = OddFont(); f.Name = "A Face Name Longer Than Thirty-"; return f; }},
  };
  for (const auto& c : cases) {
    TTempStore temp;
    AppIni().WriteString("Last", std::string("X.Font.") + c.suffix, c.text);
    TFont font = OddFont();
    LoadLastFont("X", font);
    EXPECT_EQ(font, c.expect()) << c.suffix << "=" << c.text;
  }
}

TEST(FontAndPlacement, OnlyTheChosenParts) {
  TTempStore temp;
  TFont source;
  source.Name = "Source";
  source.Size = 30;
  WriteFont(AppIni(), "S", "P", fpSize | fpName, source);
  EXPECT_EQ(AppIni().ReadString("S", "P.Style", "none"), "none");
  EXPECT_EQ(AppIni().ReadString("S", "P.Color", "none"), "none");
  TFont font = OddFont();
  ReadFont(AppIni(), "S", "P", fpSize, font);
  TFont expect = OddFont();
  expect.Size = 30;
  EXPECT_EQ(font, expect);
}

namespace {
// A window placed well inside the work area, with the bounds it must keep.
struct TPlacedWindow {
  QWidget w;
  QRect area;
  TRect b;
  explicit TPlacedWindow() {
    w.setObjectName("Form1");
    area = QGuiApplication::primaryScreen()->availableGeometry();
    w.setGeometry(area.x() + 50, area.y() + 40, area.width() / 2, area.height() / 2);
    // Shown, so that the window has a frame to measure.
    w.show();
    QCoreApplication::processEvents();
    b = GetPlacementBounds(&w);
  }
  void Store(int left, int top, int width, int height) {
    AppIni().WriteInteger("Last", "Form1.Left", left);
    AppIni().WriteInteger("Last", "Form1.Top", top);
    AppIni().WriteInteger("Last", "Form1.Width", width);
    AppIni().WriteInteger("Last", "Form1.Height", height);
  }
  TRect Outer() const {
    QCoreApplication::processEvents();
    const QRect r = w.frameGeometry();
    return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
  }
};
}  // namespace

TEST(FormPlacement, BoundsAreTheWorkAreaGrownByTheFrame) {
  TPlacedWindow p;
  ASSERT_NE(p.w.frameGeometry(), p.w.geometry()) << "no frame to measure";
  const QRect outer = p.w.frameGeometry(), client = p.w.geometry();
  EXPECT_EQ(p.b.Left, p.area.x() - (client.x() - outer.x()));
  EXPECT_EQ(p.b.Top, p.area.y() - (client.y() - outer.y()));
  EXPECT_EQ(p.b.Right - p.b.Left, p.area.width() + (outer.width() - client.width()));
  EXPECT_EQ(p.b.Bottom - p.b.Top, p.area.height() + (outer.height() - client.height()));
}

TEST(FormPlacement, SaveAndRestore) {
  TTempStore temp;
  TPlacedWindow p;
  SaveFormPlacement(&p.w);
  const TRect saved = p.Outer();
  EXPECT_EQ(AppIni().ReadInteger("Last", "Form1.Left", -1), saved.Left);
  EXPECT_EQ(AppIni().ReadInteger("Last", "Form1.Height", -1), saved.Bottom - saved.Top);
  p.w.setGeometry(p.area.x() + 5, p.area.y() + 5, 100, 80);
  RestoreFormPlacement(&p.w);
  EXPECT_EQ(p.Outer(), saved);
}

TEST(FormPlacement, ClampedAtEachEdge) {
  // A work area away from the origin, grown by a frame of 4 at the sides, 30 on top.
  const TRect b{96, 170, 1304, 984};
  const TRect current{300, 400, 700, 700};
  const struct {
    const char* what;
    int left, top, width, height;
    TRect expect;
  } cases[] = {
      {"inside", 110, 190, 200, 150, {110, 190, 310, 340}},
      {"left of the area", -4, 190, 200, 150, {96, 190, 296, 340}},
      {"above the area", 110, 70, 200, 150, {110, 170, 310, 320}},
      {"wider than the area", 110, 190, 100000, 150, {110, 190, 1304, 340}},
      {"taller than the area", 110, 190, 200, 100000, {110, 190, 310, 984}},
      {"larger on every side", -500, -500, 100000, 100000, b},
      {"at the right edge", 1304, 190, 200, 150, current},
      {"beyond the right edge", 5000, 190, 200, 150, current},
      {"at the bottom edge", 110, 984, 200, 150, current},
      {"no width", 110, 190, 0, 150, current},
      {"negative height", 110, 190, 200, -1, current},
  };
  for (const auto& c : cases) {
    const TRect got = ClampPlacement(b, c.left, c.top, c.width, c.height, current);
    EXPECT_EQ(got, c.expect) << c.what << ": got " << got.Left << "," << got.Top << " " << got.Right << ","
                             << got.Bottom;
  }
}

TEST(FormPlacement, RestoredWindowStaysOnTheArea) {
  TPlacedWindow probe;
  const TRect b = probe.b, current = probe.Outer();
  const struct {
    const char* what;
    int left, top, width, height;
    TRect expect;
  } cases[] = {
      {"inside", b.Left + 10, b.Top + 20, 200, 150, {b.Left + 10, b.Top + 20, b.Left + 210, b.Top + 170}},
      {"wider than the area", b.Left + 10, b.Top + 20, 100000, 150, {b.Left + 10, b.Top + 20, b.Right, b.Top + 170}},
      {"at the right edge", b.Right, b.Top + 20, 200, 150, current},
  };
  for (const auto& c : cases) {
    TTempStore temp;
    TPlacedWindow p;
    p.Store(c.left, c.top, c.width, c.height);
    RestoreFormPlacement(&p.w);
    const TRect got = p.Outer();
    EXPECT_EQ(got, c.expect) << c.what << ": got " << got.Left << "," << got.Top << " " << got.Right << ","
                             << got.Bottom;
  }
  // Nothing stored: the current bounds stand.
  TTempStore temp;
  TPlacedWindow p;
  RestoreFormPlacement(&p.w);
  EXPECT_EQ(p.Outer(), current);
}
