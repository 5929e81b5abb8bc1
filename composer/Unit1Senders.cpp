#include "Unit1Senders.h"

#include <QSignalBlocker>

#include "QtText.h"
#include "Unit1.h"

TForm1Senders::TForm1Senders(TForm1* form) : QObject(form), FForm(form) { setObjectName("SenderProfiles"); }

std::string TForm1Senders::FromText() const { return FForm->FromCombo->Text(); }

void TForm1Senders::SetFromText(const std::string& text) { FForm->FromCombo->SetText(text); }

TStrings TForm1Senders::FromHistory() const {
  TStrings history;
  for (int i = 0; i < FForm->FromCombo->count(); ++i) history.push_back(FromQ(FForm->FromCombo->itemText(i)));
  return history;
}

void TForm1Senders::SetFromHistory(const TStrings& history) {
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

std::string TForm1Senders::Organization() const { return FForm->OrgEdit->Text(); }

void TForm1Senders::SetOrganization(const std::string& text) { FForm->OrgEdit->SetText(text); }

std::string TForm1Senders::ReplyTo() const { return FForm->ReplyEdit->Text(); }

void TForm1Senders::SetReplyTo(const std::string& text) { FForm->ReplyEdit->SetText(text); }

std::string TForm1Senders::Signature() const { return FForm->SigMemo->Text(); }

void TForm1Senders::SetSignature(const std::string& text) { FForm->SigMemo->SetText(text); }

void TForm1Senders::UpdateCommandState() { FForm->UpdateCommandState(); }

TForm1Senders* Senders(const TForm1* form) {
  return form->findChild<TForm1Senders*>(QStringLiteral("SenderProfiles"), Qt::FindDirectChildrenOnly);
}
