#pragma once
#include <QObject>

class TComposerView;

// The checks before a message is sent: what they find is asked about once.
class TSendChecks : public QObject {
  Q_OBJECT
public:
  explicit TSendChecks(TComposerView& view, QObject* parent = nullptr) : QObject(parent), FView(view) {}

  // True when the checks find nothing or the user sends anyway.
  bool Confirm();

signals:
  // The user chose to go back to the message.
  void Declined();

private:
  TComposerView& FView;
};
