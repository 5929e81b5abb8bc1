#pragma once
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

#include "composer/SentArticles.h"

class TComposerWindow;

// A small window over the Sent folder: open a copy in the composer, cancel
// its article, or send the composer's message as the replacement of the copy
// opened last.
class TSentWindow : public QWidget {
  Q_OBJECT
public:
  explicit TSentWindow(TComposerWindow& form);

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

  TComposerWindow& FForm;
  std::vector<TSentEntry> FEntries;
};
