#include "composer/SpellHighlighter.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Block states: the signature runs from its delimiter to the end of the body.
constexpr int kInSignature = 1;

}  // namespace

QTextCharFormat MisspeltFormat() {
  QTextCharFormat f;
  f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  f.setUnderlineColor(Qt::red);
  return f;
}

TSpellHighlighter::TSpellHighlighter(QTextDocument* document, TSpeller& speller)
    : QSyntaxHighlighter(document), FSpeller(speller) {}

void TSpellHighlighter::highlightBlock(const QString& text) {
  if (previousBlockState() == kInSignature || IsSignatureDelimiter(text)) {
    setCurrentBlockState(kInSignature);
    return;
  }
  setCurrentBlockState(0);
  if (!FSpeller.Ready() || IsQuotedLine(text)) return;
  const QTextCharFormat bad = MisspeltFormat();
  for (const TWordSpan& w : CheckableWords(text))
    if (!FSpeller.Check(text.mid(w.Start, w.Length))) setFormat(static_cast<int>(w.Start), static_cast<int>(w.Length), bad);
}

void TSpellHighlighter::RecheckWord(const QString& word) {
  if (!document()) return;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    if (b.text().contains(word)) rehighlightBlock(b);
}

TLineSpelling::TLineSpelling(QLineEdit* edit, TSpeller& speller) : QObject(edit), FEdit(edit), FSpeller(speller) {
  connect(edit, &QLineEdit::textChanged, this, &TLineSpelling::Recheck);
}

void TLineSpelling::Recheck() {
  const QString text = FEdit->text();
  FMisspelt.clear();
  if (FSpeller.Ready()) {
    for (const TWordSpan& w : CheckableWords(text))
      if (!FSpeller.Check(text.mid(w.Start, w.Length))) FMisspelt.push_back(w);
  }
  // A line edit takes display formats only from an input method event, whose
  // positions count from the cursor; with no text in it, nothing is edited.
  QList<QInputMethodEvent::Attribute> attributes;
  const QTextCharFormat bad = MisspeltFormat();
  const int cursor = FEdit->cursorPosition();
  for (const TWordSpan& w : FMisspelt)
    attributes.append({QInputMethodEvent::TextFormat, static_cast<int>(w.Start) - cursor, static_cast<int>(w.Length), bad});
  QInputMethodEvent event(QString(), attributes);
  QCoreApplication::sendEvent(FEdit, &event);
}

std::vector<QString> TLineSpelling::MisspeltWords() const {
  std::vector<QString> words;
  const QString text = FEdit->text();
  for (const TWordSpan& w : FMisspelt) words.push_back(text.mid(w.Start, w.Length));
  return words;
}
