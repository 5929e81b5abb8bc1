/*
 * Shows the Sent folder as a list and passes its buttons on to the posting flow and to
 * CancelSentArticle. Row n of SentList stands for FEntries[n], so Refresh rebuilds both together
 * and Selected turns the current row back into an entry. UpdateCommandState derives the buttons
 * from that entry and from the copy the posting flow has open.
 */
#include "composer/SentWindow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <ctime>

#include "composer/ComposerView.h"
#include "composer/PostingFlow.h"
#include "support/QtString.h"
#include "support/core/Texts.h"

// Qt::Window gives it a frame of its own, while the parent still owns and deletes it. The signals
// are connected before the first Refresh, so selecting a row there already reaches
// UpdateCommandState.
TSentWindow::TSentWindow(QWidget& parent, TComposerView& view, TPostingFlow& posting)
    : QWidget(&parent, Qt::Window), FView(view), FPosting(posting) {
  setObjectName(QStringLiteral("SentForm"));
  setWindowTitle(tr("Sent articles"));
  SentList = new QListWidget(this);
  OpenButton = new QPushButton(tr("&Open"), this);
  OpenButton->setToolTip(tr("Open the sent message in the composer, to correct it"));
  CancelArticleButton = new QPushButton(tr("&Cancel article\u2026"), this);
  CancelArticleButton->setToolTip(tr("Withdraw the article from the news"));
  ReplaceButton = new QPushButton(tr("Send as &replacement"), this);
  ReplaceButton->setToolTip(tr("Send the composer's message in place of this article"));
  CloseButton = new QPushButton(tr("Close"), this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {OpenButton, CancelArticleButton, ReplaceButton, CloseButton}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SentList);
  layout->addLayout(buttons);
  resize(520, 260);
  connect(SentList, &QListWidget::currentRowChanged, this, &TSentWindow::UpdateCommandState);
  connect(SentList, &QListWidget::itemDoubleClicked, this, &TSentWindow::OpenButtonClick);
  connect(OpenButton, &QPushButton::clicked, this, &TSentWindow::OpenButtonClick);
  connect(CancelArticleButton, &QPushButton::clicked, this, &TSentWindow::CancelArticleButtonClick);
  connect(ReplaceButton, &QPushButton::clicked, this, &TSentWindow::ReplaceButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
  Refresh();
}

void TSentWindow::Refresh() {
  // Replaced before the list is touched, because changes of the current row call
  // UpdateCommandState, which reads FEntries.
  FEntries = SentEntries();
  SentList->clear();
  for (const auto& e : FEntries) {
    std::tm local{};
    localtime_r(&e.When, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
    SentList->addItem(ToQ(std::string(stamp) + "  " + e.Texts.Subject + "  (" + e.Texts.Groups + ")"));
  }
  if (!FEntries.empty()) SentList->setCurrentRow(0);
  // Needed for an empty folder, where no row is selected and the buttons must still be switched
  // off.
  UpdateCommandState();
}

// Null when no row is current (row -1). The pointer leads into FEntries and is good only until the
// next Refresh.
const TSentEntry* TSentWindow::Selected() const {
  const int row = SentList->currentRow();
  return row >= 0 && row < static_cast<int>(FEntries.size()) ? &FEntries[static_cast<std::size_t>(row)] : nullptr;
}

void TSentWindow::UpdateCommandState() {
  const TSentEntry* e = Selected();
  OpenButton->setEnabled(e != nullptr);
  CancelArticleButton->setEnabled(e && !e->MessageId.empty());
  // Only what was opened from this copy replaces its article.
  ReplaceButton->setEnabled(e && !e->MessageId.empty() && FPosting.OpenedSentId() == e->MessageId);
}

// Also reached by a double click. Opening can change OpenedSentId, on which ReplaceButton depends,
// hence the update afterwards.
void TSentWindow::OpenButtonClick() {
  if (const TSentEntry* e = Selected()) FPosting.OpenSentCopy(e->File);
  UpdateCommandState();
}

void TSentWindow::CancelArticleButtonClick() {
  const TSentEntry* e = Selected();
  if (!e) return;
  // No Refresh here: cancelling leaves the copy in the folder, so the list stays the same.
  if (CancelSentArticle(e->File)) FView.ShowStatusNote(TrText("SentWindow", "The article was cancelled"));
}

void TSentWindow::ReplaceButtonClick() {
  const TSentEntry* e = Selected();
  if (!e) return;
  // A copy of its own, since the entry is gone as soon as FEntries is rebuilt.
  const std::string id = e->MessageId;
  FPosting.SendAsReplacement(id);
  Refresh();
}
