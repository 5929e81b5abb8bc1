#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "tests/kit/ScriptedDialogs.h"
#include "support/Application.h"
#include "support/DialogSeam.h"
#include "support/Font.h"
#include "support/QtText.h"
#include "support/core/StrUtils.h"
#include "support/core/StringList.h"

TEST(StringList, SplitsLikeThePlatform) {
  struct Case {
    std::string text;
    TStrings lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(StrUtils, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, want;
  } cases[] = {{1, 100, 3, 33}, {2, 100, 3, 67}, {50, 100, 100, 50}, {1, 1, 2, 1}, {-1, 1, 2, -1},
               {5, 100, 0, -1}, {2147483647, 100, 2147483647, 100}};
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(StrUtils, TrimHexCompare) {
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(IntToHex(0x12C, 8), "0000012C");
  EXPECT_EQ(IntToHex(0xFFFFFFFFu, 8), "FFFFFFFF");
  EXPECT_EQ(AnsiCompareText("a.Y", "A.y"), 0);
  EXPECT_LT(AnsiCompareText("A.y", "b.x"), 0);
  EXPECT_GT(AnsiCompareText("b", "A"), 0);
  EXPECT_EQ(GetLongHint("short|long"), "long");
  EXPECT_EQ(GetLongHint("whole"), "whole");
}

TEST(StrUtils, PercentAndHexEncoding) {
  const std::string bytes("a Z\0%\xFF\x0F", 7);
  EXPECT_EQ(PercentEncoded(bytes, &IsAsciiLetter, true), "a+Z%00%25%FF%0F");
  EXPECT_EQ(PercentEncoded(bytes, &IsAsciiLetter), "a%20Z%00%25%FF%0F");
  EXPECT_EQ(PercentEncoded(bytes, [](unsigned char c) { return c != '%'; }), std::string("a Z\0%25\xFF\x0F", 9));
  EXPECT_EQ(HexEncode(bytes), "61205A0025FF0F");
  EXPECT_EQ(HexEncode(bytes, true), "61205a0025ff0f");
  EXPECT_EQ(HexEncode(""), "");
}

TEST(QtText, CrLfAtTheWidgetBoundary) {
  EXPECT_EQ(ToCrLf(QStringLiteral("a\nb")), "a\r\nb");
  EXPECT_EQ(FromCrLf("a\r\nb\rc"), QStringLiteral("a\nb\nc"));
  EXPECT_EQ(MessageBoxText("x\r\ry"), QStringLiteral("x\n\ny"));
}

TEST(DialogSeam, ScriptedAnswersAndRecords) {
  TScriptedDialogs script;
  script.Push(TModalResult::No);
  EXPECT_EQ(AskConfirmation("Save?", TMsgButtons::YesNoCancel), TModalResult::No);
  ShowErrorBox("boom");
  ASSERT_EQ(script.Questions.size(), 2u);
  EXPECT_EQ(script.Questions[0].Text, "Save?");
  EXPECT_EQ(script.Questions[1].MsgKind, TMsgKind::Error);
  EXPECT_EQ(&Dialogs(), &script);
}

TEST(DialogSeam, MessageBoxCaptions) {
  const TQtDialogsScope real;
  Application()->SetTitle("Pellomar");
  const struct {
    TMsgKind kind;
    const char* caption;
  } cases[] = {{TMsgKind::Information, "Pellomar"}, {TMsgKind::Error, "Error"}, {TMsgKind::Confirmation, "Confirm"}};
  for (const auto& c : cases) {
    QString seen;
    QTimer::singleShot(0, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        seen = box->windowTitle();
        box->close();
      }
    });
    Dialogs().MessageBox("text", c.kind, TMsgButtons::Ok);
    EXPECT_EQ(FromQ(seen), c.caption);
  }
}

// A dialog closing under a resting mouse gets no Leave event; its hint must
// not stay on show for the window below.
TEST(ApplicationHint, ClosingWindowTakesItsHintAlong) {
  QWidget main;
  main.setToolTip("Main window");
  main.setGeometry(0, 0, 300, 200);
  main.show();
  QWidget dialog;
  dialog.setGeometry(0, 0, 300, 200);
  auto* ok = new QWidget(&dialog);
  ok->setToolTip("Close window and send rest if available");
  dialog.show();
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(ok, &enter);
  ASSERT_EQ(Application()->Hint(), "Close window and send rest if available");
  dialog.hide();
  EXPECT_NE(Application()->Hint(), "Close window and send rest if available");
}

// The real Save dialog refuses a name in a folder that does not exist, says
// why, and stays open for another name.
TEST(DialogSeam, SaveDialogRefusesAMissingFolder) {
  const TQtDialogsScope real;
  QTemporaryDir dir;
  const QString good = dir.filePath("m.PMR");
  const QString bad = dir.filePath("missing/m.PMR");
  QString warning;
  bool stayedOpen = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    auto* edit = dlg->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        warning = box->text();
        box->accept();
      }
    });
    edit->setText(bad);
    static_cast<QDialog*>(dlg)->accept();  // as the Save button does
    stayedOpen = dlg->isVisible();
    edit->setText(good);
    static_cast<QDialog*>(dlg)->accept();  // as the Save button does
  });
  TFileDialogOptions options;
  options.Filter = "Message with headers (*.PMR)|*.PMR";
  options.DefaultExt = "PMR";
  options.InitialDir = FromQ(dir.path());
  std::string name;
  ASSERT_TRUE(Dialogs().SaveFile(options, name));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(warning.contains("Path does not exist")) << FromQ(warning);
  EXPECT_TRUE(warning.contains(dir.filePath("missing"))) << FromQ(warning);
  EXPECT_EQ(name, FromQ(good));
}

// The real chooser, for a face this machine does not have: it starts on the
// face that is drawn instead, and OK without a change keeps the stored name.
TEST(FontChooser, StartsFromTheDrawnFaceAndKeepsTheStoredFontWhenLeftAsItWas) {
  TFont stored;
  stored.Name = "Pellomar No Such Face";
  stored.Size = 11;
  stored.Style = fsBold;
  const TQtDialogsScope real;
  const QString drawn = QFontInfo(ToQFont(stored)).family();
  ASSERT_NE(drawn, "Pellomar No Such Face");
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change);
    QString startedOn;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      if (!dlg) return ADD_FAILURE() << "no font chooser";
      startedOn = dlg->currentFont().family();
      if (change) {
        QFont bigger = dlg->currentFont();
        bigger.setPointSize(14);
        dlg->setCurrentFont(bigger);
      }
      dlg->accept();
    });
    TFont font = stored;
    ASSERT_TRUE(Dialogs().ChooseFont(font));
    EXPECT_EQ(startedOn, drawn);
    if (!change) {
      EXPECT_EQ(font, stored);
    } else {
      EXPECT_EQ(font.Name, FromQ(drawn));
      EXPECT_EQ(font.Size, 14);
      EXPECT_EQ(font.Style, fsBold);
    }
  }
}
