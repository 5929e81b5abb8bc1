// The body's encoded size kept block by block against a count of the whole
// text, over a run of random edits such as typing makes.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include <random>

#include "composer/BodySize.h"
#include "composer/PostRequest.h"

namespace {

TEST(BodySize, FollowsEveryKindOfEdit) {
  QTextDocument doc;
  doc.setUndoRedoEnabled(true);
  const TEncodedSize size(&doc);
  const auto whole = [&] { return FormEncodedLength(doc.toRawText()); };
  EXPECT_EQ(size.Size(), 0u);
  doc.setPlainText(QStringLiteral("ab\ncd"));
  EXPECT_EQ(size.Size(), 10u);

  const QString pieces[] = {QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("a b\nc"),
                            QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\U0001F600"), QStringLiteral("\n\n")};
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
  }
}

}  // namespace
