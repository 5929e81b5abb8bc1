#pragma once
#include "composer/SenderProfiles.h"

class TComposerWindow;

// The composer window's From, Organization, Reply-To and Signature fields as
// the sender profiles see them, together with the window's profile list.
class TComposerSenders : public TSenderFields {
public:
  explicit TComposerSenders(TComposerWindow& form) : FForm(&form) {}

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
  TComposerWindow* FForm;
};
