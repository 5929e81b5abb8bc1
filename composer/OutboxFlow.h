#pragma once
#include <QObject>
#include <QTimer>

#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "settings/MessageFile.h"

// Sends what waits in the outbox: at start, then after growing pauses while
// the service cannot be reached. A posted file leaves the outbox for a sent
// copy; its page is shown only when the service refused it, and a refused
// file is not tried again before the next start.
class TOutboxFlow : public QObject {
  Q_OBJECT
public:
  // `busy` says when a flow of the window runs or a question is open: the
  // outbox then waits a moment, since one request runs at a time.
  explicit TOutboxFlow(std::function<bool()> busy, QObject* parent = nullptr);

  // Queues the batches and tries them after the first pause; raises Exception.
  void Queue(const TMessageTexts& texts, const std::vector<std::string>& batches);
  // Tries every waiting file now.
  void SendWaiting();
  // Tries soon when something waits: at start.
  void Start();
  int Waiting() const;
  int Failures() const { return FFailures; }

signals:
  void WaitingChanged(int waiting);

private:
  // Answers false when the service cannot be reached: the rest waits.
  bool SendOne(const std::string& file);
  void Schedule(int seconds);

  std::function<bool()> FBusy;
  QTimer FTimer;
  int FFailures = 0;
  bool FSending = false;
  std::set<std::string> FRefused;  // this run's refused files
  std::map<std::string, std::time_t> FUnknownSince;  // first try whose outcome nobody confirmed
};
