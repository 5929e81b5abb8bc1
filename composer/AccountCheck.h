#pragma once
#include <QObject>

// The check of the service's registration cookie once the window is on
// screen: without it, the sign-up page is offered.
class TAccountCheck : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // Failures are not caught here: they reach the application's failure handler.
  void Run();

signals:
  // The user declined the sign-up page: the program ends.
  void Declined();
};
