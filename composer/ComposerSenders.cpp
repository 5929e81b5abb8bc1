#include "composer/ComposerSenders.h"

#include <QSignalBlocker>

#include "support/QtText.h"
#include "composer/ComposerWindow.h"

std::string TComposerSenders::FromText() const { return FForm->FromCombo->Text(); }

void TComposerSenders::SetFromText(const std::string& text) { FForm->FromCombo->SetText(text); }

TStrings TComposerSenders::FromHistory() const {
  TStrings history;
  for (int i = 0; i < FForm->FromCombo->count(); ++i) history.push_back(FromQ(FForm->FromCombo->itemText(i)));
  return history;
}

void TComposerSenders::SetFromHistory(const TStrings& history) {
  TComboBox* combo = FForm->FromCombo;
  // Refilling the list moves the field's text; it is put back unseen.
  const QString text = combo->currentText();
  const bool modified = combo->lineEdit()->isModified();
  const QSignalBlocker block(combo);
  combo->clear();
  for (const auto& entry : history) combo->addItem(ToQ(entry));
  combo->setCurrentIndex(-1);
  combo->setEditText(text);
  combo->lineEdit()->setModified(modified);
}

std::string TComposerSenders::Organization() const { return FForm->OrgEdit->Text(); }

void TComposerSenders::SetOrganization(const std::string& text) { FForm->OrgEdit->SetText(text); }

std::string TComposerSenders::ReplyTo() const { return FForm->ReplyEdit->Text(); }

void TComposerSenders::SetReplyTo(const std::string& text) { FForm->ReplyEdit->SetText(text); }

std::string TComposerSenders::Signature() const { return FForm->SigMemo->Text(); }

void TComposerSenders::SetSignature(const std::string& text) { FForm->SigMemo->SetText(text); }

void TComposerSenders::UpdateCommandState() { FForm->UpdateCommandState(); }

void TComposerWindow::FromComboClick() { RestoreSender(FSenders, FSenders.SenderProfiles); }
