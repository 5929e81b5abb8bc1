#pragma once
#include <functional>

#include "composer/SenderProfiles.h"

class TComboBox;
class TEdit;
class TMemo;

// The composer window's From, Organization, Reply-To and Signature fields as
// the sender profiles see them, together with the window's profile list. The
// window hands over its fields and what to do when they changed.
class TComposerSenders : public TSenderFields {
public:
  TComposerSenders(TComboBox& from, TEdit& organization, TEdit& replyTo, TMemo& signature,
                   std::function<void()> commandStateChanged)
      : FFrom(from), FOrganization(organization), FReplyTo(replyTo), FSignature(signature),
        FCommandStateChanged(std::move(commandStateChanged)) {}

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
  void UpdateCommandState() override { FCommandStateChanged(); }

  // The history's entry the user picked brings back its three texts.
  void Restore() { RestoreSender(*this, SenderProfiles); }
  void Remember() { RememberAndSaveSender(*this, SenderProfiles); }
  void Load() { LoadSenderProfiles(*this, SenderProfiles); }
  void Save() const { SaveSenderProfiles(*this, SenderProfiles); }

private:
  TComboBox& FFrom;
  TEdit& FOrganization;
  TEdit& FReplyTo;
  TMemo& FSignature;
  std::function<void()> FCommandStateChanged;
};
