// The body's encoded size and its text kept block by block, against a count
// and a read of the whole text, over a run of random edits such as typing makes.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <random>

#include "composer/BodySize.h"
#include "composer/BodyText.h"
#include "composer/PostRequest.h"
#include "support/QtText.h"

namespace {

TEST(BodySize, FollowsEveryKindOfEdit) {
  QPlainTextEdit memo;
  QTextDocument& doc = *memo.document();
  doc.setUndoRedoEnabled(true);
  const TEncodedSize size(&doc);
  const TBodyText text(&doc);
  const auto whole = [&] { return FormEncodedLength(doc.toRawText()); };
  EXPECT_EQ(size.Size(), 0u);
  EXPECT_EQ(JoinBodyPieces(text.Snapshot()), "");
  doc.setPlainText(QStringLiteral("ab\ncd"));
  EXPECT_EQ(size.Size(), 10u);
  EXPECT_EQ(JoinBodyPieces(text.Snapshot()), "ab\r\ncd");

  // A break inside a block (Shift+Enter) and a non-breaking space read as MemoText reads them.
  const QString pieces[] = {QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("a b\nc"),
                            QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\U0001F600"), QStringLiteral("\n\n"),
                            QStringLiteral("\u2028"), QStringLiteral("\u00a0")};
  // A snapshot keeps the text of its moment whatever follows.
  TBodyPieces earlier;
  std::string earlierText;
  std::mt19937 random(19);
  for (int step = 0; step < 3000; ++step) {
    const int length = doc.characterCount() - 1;
    QTextCursor c(&doc);
    c.setPosition(static_cast<int>(random() % static_cast<unsigned>(length + 1)));
    switch (random() % 6) {
      case 0:
      case 1: c.insertText(pieces[random() % std::size(pieces)]); break;
      case 2:
        c.setPosition(std::min(length, c.position() + static_cast<int>(random() % 8)), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        break;
      case 3: c.deletePreviousChar(); break;
      case 4: doc.undo(); break;
      default:
        if (step % 500 == 0) doc.setPlainText(QStringLiteral("fresh\ntext"));
        else doc.redo();
    }
    ASSERT_EQ(size.Size(), whole()) << "step " << step << ": " << doc.toPlainText().toStdString();
    ASSERT_EQ(JoinBodyPieces(text.Snapshot()), MemoText(&memo)) << "step " << step;
    if (step % 100 == 0) {
      ASSERT_EQ(JoinBodyPieces(earlier), earlierText) << "step " << step;
      earlier = text.Snapshot();
      earlierText = MemoText(&memo);
    }
  }
}

}  // namespace
