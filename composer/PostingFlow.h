#pragma once
#include <QObject>

#include <string>
#include <vector>

#include "transport/PostRunner.h"

class TComposerSenders;
class TComposerView;
class TOutboxFlow;
class TRecoveryCopy;
class TSendChecks;

// Preview, Send, Send later and the replacement of a sent article: the
// requests to the service, the answer pages, the outbox when the service
// cannot be reached, the sent copies. Reaches the window through its view.
class TPostingFlow : public QObject {
  Q_OBJECT
public:
  TPostingFlow(TComposerView& view, TComposerSenders& senders, TRecoveryCopy& recovery, TOutboxFlow& outbox,
               TSendChecks& checks, QObject* parent = nullptr);

  // Shows the message as posted to its first newsgroup, then sends it if the user chooses to.
  void Preview();
  void Send();
  // Puts the message in the outbox, to go out when the service can be reached.
  void SendLater();
  // Sends the message as the replacement of the article `messageId`.
  void SendAsReplacement(const std::string& messageId);
  // Loads a Sent copy (after the close query) and remembers its Message-ID.
  void OpenSentCopy(const std::string& file);
  const std::string& OpenedSentId() const { return FOpenedSentId; }
  // A request or an answer page is up: the outbox waits.
  bool Busy() const { return FBusy; }

  // One request on the posting worker while the progress dialog is up; empty
  // after a cancel. Raises the worker's error text.
  static TPostResult RunPostRequest(const std::string& body);

signals:
  // The service has every batch of the message.
  void Posted();
  // The outbox holds the message.
  void Queued();
  // The message was not sent: too big, held back after the checks, or refused
  // by the service (once, however many of its batches it refused).
  void Refused();

private:
  // A body too big to send whatever it holds: says so, in the flow's words, and answers true.
  bool RefusedAsTooBig(const std::string& context);
  bool ConfirmSend();
  // Before a flow, so that a failed or cancelled send still remembers the sender.
  void RememberSender();
  // True when the user chose to send the previewed message.
  bool PreviewMessage();
  // Sends to every newsgroup, four per request, showing each answer.
  void SendMessage();
  // The newsgroups of each batch of at most four, in the sorted order.
  std::vector<std::string> Batches();
  // Puts the batches in the outbox; false when it could not.
  bool QueueBatches(const std::vector<std::string>& batches);

  TComposerView& FView;
  TComposerSenders& FSenders;
  TRecoveryCopy& FRecovery;
  TOutboxFlow& FOutbox;
  TSendChecks& FChecks;
  bool FBusy = false;
  std::string FOpenedSentId;  // of the Sent copy opened last
  std::string FReplaces;      // while a replacement is sent: the article it replaces
};
