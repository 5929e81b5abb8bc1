#include "composer/BodyText.h"

#include <QTextBlock>

#include <cstddef>

#include "support/QtString.h"

namespace {

std::shared_ptr<const std::string> PieceOf(const QTextBlock& block) {
  QString text = block.text();
  // A line break inside the block (Shift+Enter) reads as a break, as in MemoText.
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return std::make_shared<const std::string>(ToCrLf(text));
}

}  // namespace

std::string JoinBodyPieces(const TBodyPieces& pieces) {
  std::size_t size = 0;
  for (const auto& p : pieces) size += p->size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& p : pieces) {
    if (&p != &pieces.front()) text += "\r\n";
    text += *p;
  }
  return text;
}

TBodyText::TBodyText(QTextDocument* document) : QObject(document), FDocument(document) {
  // A document tells of its changes only once it has a layout.
  document->documentLayout();
  connect(document, &QTextDocument::contentsChange, this, &TBodyText::Update);
  Rebuild();
}

void TBodyText::Rebuild() {
  FPieces.clear();
  FLengths.clear();
  for (QTextBlock b = FDocument->begin(); b.isValid(); b = b.next()) {
    FPieces.push_back(PieceOf(b));
    FLengths.push_back(b.length() - 1);
  }
}

void TBodyText::Update(int position, int removed, int added) {
  const QTextBlock firstBlock = FDocument->findBlock(position);
  const auto first = static_cast<std::size_t>(firstBlock.blockNumber());
  if (!firstBlock.isValid() || first >= FPieces.size()) return Rebuild();
  // The text before `position` is as it was, so the old block there had the
  // same number and start; the removal reached past each whole block and break.
  std::size_t lastOld = first;
  int reach = position - firstBlock.position() + removed;
  while (lastOld + 1 < FLengths.size() && reach > FLengths[lastOld]) reach -= FLengths[lastOld++] + 1;
  QTextBlock lastBlock = FDocument->findBlock(position + added);
  if (!lastBlock.isValid()) lastBlock = FDocument->lastBlock();
  const auto lastNew = static_cast<std::size_t>(lastBlock.blockNumber());
  if (lastNew < first) return Rebuild();

  const auto at = static_cast<std::ptrdiff_t>(first);
  const std::size_t oldCount = lastOld - first + 1, newCount = lastNew - first + 1;
  if (newCount > oldCount) {
    FPieces.insert(FPieces.begin() + at, newCount - oldCount, nullptr);
    FLengths.insert(FLengths.begin() + at, newCount - oldCount, 0);
  } else if (newCount < oldCount) {
    FPieces.erase(FPieces.begin() + at, FPieces.begin() + at + static_cast<std::ptrdiff_t>(oldCount - newCount));
    FLengths.erase(FLengths.begin() + at, FLengths.begin() + at + static_cast<std::ptrdiff_t>(oldCount - newCount));
  }
  QTextBlock b = firstBlock;
  for (std::size_t i = first; i <= lastNew; ++i, b = b.next()) {
    FPieces[i] = PieceOf(b);
    FLengths[i] = b.length() - 1;
  }
  // A change this did not follow: start again rather than keep a wrong copy.
  if (FPieces.size() != static_cast<std::size_t>(FDocument->blockCount())) Rebuild();
}
