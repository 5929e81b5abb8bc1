#include "support/QtText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

QString MemoPlainText(const QPlainTextEdit* memo) {
  // The raw text, not toPlainText(): that one turns non-breaking spaces into blanks.
  QString text = memo->document()->toRawText();
  for (QChar& c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  }
  return text;
}

std::string MemoText(const QPlainTextEdit* memo) { return ToCrLf(MemoPlainText(memo)); }

bool MemoHolds(const QPlainTextEdit* memo, const QString& text) {
  const QTextDocument* document = memo->document();
  // The count includes the last paragraph's separator.
  return document->characterCount() == text.size() + 1 && document->toRawText() == text;
}

void SetMemoText(QPlainTextEdit* memo, std::string_view text) {
  memo->setPlainText(FromCrLf(text));
  // Text set by the program counts as unedited.
  memo->document()->setModified(false);
}
