#pragma once
#include <QObject>
#include <QTextDocument>

#include <memory>
#include <string>
#include <vector>

// A memo's text as the program reads it (MemoText: CR LF breaks, 8-bit), one
// shared piece per block, in order.
using TBodyPieces = std::vector<std::shared_ptr<const std::string>>;
// The whole text: the pieces joined by CR LF.
std::string JoinBodyPieces(const TBodyPieces& pieces);

// Keeps a document's pieces up to date block by block as it changes, so that
// a copy of a large body is taken without a pass over the document: a
// snapshot shares the pieces, and whoever holds it joins them on its own
// thread (the recovery copy's writer).
class TBodyText : public QObject {
  Q_OBJECT
public:
  explicit TBodyText(QTextDocument* document);
  // A pointer per block; no text is copied.
  TBodyPieces Snapshot() const { return FPieces; }

private:
  void Update(int position, int removed, int added);
  void Rebuild();

  QTextDocument* FDocument;
  TBodyPieces FPieces;
  std::vector<int> FLengths;  // each block's length in characters, its break not counted
};
