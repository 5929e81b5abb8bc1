#pragma once
#include <QObject>

#include <string>
#include <vector>

#include "composer/NewsUrl.h"

class TAccountCheck;
class TComposerSenders;
class TComposerView;
class TFollowupFlow;
class TMessageFiles;
class TOutboxFlow;
class TRecoveryCopy;

// The composer window's life: what it loads when shown, what it does once on
// screen (the left recovery copy, the account check, the outbox, a followup
// named on the command line), what it keeps when hidden, and whether it may close.
class TComposerLifecycle : public QObject {
  Q_OBJECT
public:
  struct TParts {
    TMessageFiles& Files;
    TComposerSenders& Senders;
    TRecoveryCopy& Recovery;
    TAccountCheck& Account;
    TOutboxFlow& Outbox;
    TFollowupFlow& Followups;
  };
  TComposerLifecycle(TComposerView& view, const TParts& parts, QObject* parent = nullptr);

  // `params`: the program's arguments after its own name; the first names a message file to open.
  void Shown(const std::vector<std::string>& params);
  // `target` is opened, and emptied, only while the window is still on screen.
  void OnScreen(TNewsTarget& target);
  void Hidden();
  // Whether the window may close; offers to save a modified message.
  bool MayClose();
  // The Setup dialog; its fonts apply at once.
  void Setup();

private:
  void OpenCommandLineFile(const std::vector<std::string>& params);

  TComposerView& FView;
  TParts FParts;
};
