#include "composer/BodySize.h"

#include <QTextBlock>

#include "composer/PostRequest.h"

namespace {

// A line break goes out as CR LF, encoded "%0D%0A".
constexpr std::size_t kBreakSize = 6;

class TBlockSize : public QTextBlockUserData {
public:
  TBlockSize(std::shared_ptr<std::size_t> total, std::size_t size) : FTotal(std::move(total)), FSize(size) {
    *FTotal += size;
  }
  ~TBlockSize() override { *FTotal -= FSize; }
  void Set(std::size_t size) {
    *FTotal = *FTotal - FSize + size;
    FSize = size;
  }

private:
  std::shared_ptr<std::size_t> FTotal;
  std::size_t FSize;
};

}  // namespace

TEncodedSize::TEncodedSize(QTextDocument* document) : QObject(document), FDocument(document) {
  // A document tells of its changes only once it has a layout.
  document->documentLayout();
  connect(document, &QTextDocument::contentsChange, this, &TEncodedSize::Recount);
  Recount(0, 0, document->characterCount());
}

std::size_t TEncodedSize::Size() const {
  return *FTotal + kBreakSize * static_cast<std::size_t>(FDocument->blockCount() - 1);
}

void TEncodedSize::Recount(int position, int, int added) {
  const QTextBlock last = FDocument->findBlock(position + added);
  for (QTextBlock b = FDocument->findBlock(position); b.isValid(); b = b.next()) {
    const std::size_t size = FormEncodedLength(b.text());
    if (auto* counted = static_cast<TBlockSize*>(b.userData())) counted->Set(size);
    else b.setUserData(new TBlockSize(FTotal, size));
    if (b == last) break;
  }
}
