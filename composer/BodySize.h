#pragma once
#include <QObject>
#include <QTextDocument>

#include <cstddef>
#include <memory>

// The encoded size of a memo's text as it will be sent (FormEncodedLength of
// its text with CR LF breaks), kept up to date block by block: a keystroke
// costs the blocks it changed, not a pass over the whole body.
class TEncodedSize : public QObject {
  Q_OBJECT
public:
  explicit TEncodedSize(QTextDocument* document);
  std::size_t Size() const;

private:
  void Recount(int position, int removed, int added);

  QTextDocument* FDocument;
  // The sum over the blocks, shared with each block's own count, which leaves
  // the sum when its block goes.
  std::shared_ptr<std::size_t> FTotal = std::make_shared<std::size_t>(0);
};
