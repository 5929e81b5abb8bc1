#pragma once
#include <QObject>

#include "SenderProfiles.h"

class TForm1;

// The composer window's From, Organization, Reply-To and Signature fields as
// the sender profiles see them, together with the window's profile list. It
// lives as a child of the window, made with it and freed before it.
class TForm1Senders : public QObject, public TSenderFields {
  Q_OBJECT
public:
  explicit TForm1Senders(TForm1* form);

  TSenderProfiles SenderProfiles;

  std::string FromText() const override;
  void SetFromText(const std::string& text) override;
  TStrings FromHistory() const override;
  void SetFromHistory(const TStrings& history) override;
  std::string Organization() const override;
  void SetOrganization(const std::string& text) override;
  std::string ReplyTo() const override;
  void SetReplyTo(const std::string& text) override;
  std::string Signature() const override;
  void SetSignature(const std::string& text) override;
  void UpdateCommandState() override;

private:
  TForm1* FForm;
};

// The window's sender part; nullptr before it was made.
TForm1Senders* Senders(const TForm1* form);
