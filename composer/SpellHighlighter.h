#pragma once
#include <QLineEdit>
#include <QObject>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

#include "composer/SpellCheck.h"

// How a misspelt word is marked: the platform's wavy spelling underline in red.
QTextCharFormat MisspeltFormat();

// Underlines the misspelt words of a message body, block by block, so that an
// edit re-checks only the blocks it touched. Quoted lines and everything after
// the signature's delimiter are left alone.
class TSpellHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  TSpellHighlighter(QTextDocument* document, TSpeller& speller);

  // Checks again every block that holds the word (after it became correct).
  void RecheckWord(const QString& word);

protected:
  void highlightBlock(const QString& text) override;

private:
  TSpeller& FSpeller;
};

// The same rule for a one-line field: the words under the field's text, as
// formats the field draws but does not keep in its text.
class TLineSpelling : public QObject {
  Q_OBJECT
public:
  TLineSpelling(QLineEdit* edit, TSpeller& speller);

  void Recheck();
  // The misspelt words of the field's text as it stands.
  const std::vector<TWordSpan>& Misspelt() const { return FMisspelt; }
  std::vector<QString> MisspeltWords() const;

private:
  QLineEdit* FEdit;
  TSpeller& FSpeller;
  std::vector<TWordSpan> FMisspelt;
};
