#pragma once
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

#include "composer/SentArticles.h"

class TComposerView;
class TPostingFlow;

// A small window over the Sent folder: open a copy in the composer, cancel
// its article, or send the composer's message as the replacement of the copy
// opened last.
class TSentWindow : public QWidget {
  Q_OBJECT
public:
  // A window of its own over `parent`, the composer; `view` is the composer as its flows see it.
  TSentWindow(QWidget& parent, TComposerView& view, TPostingFlow& posting);

  QListWidget* SentList;
  QPushButton* OpenButton;
  QPushButton* CancelArticleButton;
  QPushButton* ReplaceButton;
  QPushButton* CloseButton;

  void Refresh();
  void OpenButtonClick();
  void CancelArticleButtonClick();
  void ReplaceButtonClick();
  void UpdateCommandState();

private:
  const TSentEntry* Selected() const;

  TComposerView& FView;
  TPostingFlow& FPosting;
  std::vector<TSentEntry> FEntries;
};
