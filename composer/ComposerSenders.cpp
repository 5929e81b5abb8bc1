/*
 * Lets the sender profile functions read and fill the window's own fields: each call goes straight
 * to the widget, so no text is cached here and one that is set shows at once.
 */
#include "composer/ComposerSenders.h"

#include <QSignalBlocker>

#include "support/Controls.h"
#include "support/QtText.h"

std::string TComposerSenders::FromText() const { return FFrom.Text(); }

void TComposerSenders::SetFromText(const std::string& text) { FFrom.SetText(text); }

TStrings TComposerSenders::FromHistory() const {
  TStrings history;
  for (int i = 0; i < FFrom.count(); ++i) history.push_back(FromQ(FFrom.itemText(i)));
  return history;
}

void TComposerSenders::SetFromHistory(const TStrings& history) {
  // Refilling the list moves the field's text; it is put back unseen.
  const QString text = FFrom.currentText();
  const bool modified = FFrom.lineEdit()->isModified();
  // Without the block, the refill would reach the window's change handler and mark the message
  // modified.
  const QSignalBlocker block(&FFrom);
  FFrom.clear();
  for (const auto& entry : history) FFrom.addItem(ToQ(entry));
  // The order counts: dropping the selection empties the text, so the text goes back after it, and
  // setting the text clears the modified flag, so that comes last.
  FFrom.setCurrentIndex(-1);
  FFrom.setEditText(text);
  FFrom.lineEdit()->setModified(modified);
}

std::string TComposerSenders::Organization() const { return FOrganization.Text(); }

void TComposerSenders::SetOrganization(const std::string& text) { FOrganization.SetText(text); }

std::string TComposerSenders::ReplyTo() const { return FReplyTo.Text(); }

void TComposerSenders::SetReplyTo(const std::string& text) { FReplyTo.SetText(text); }

std::string TComposerSenders::Signature() const { return FSignature.Text(); }

void TComposerSenders::SetSignature(const std::string& text) { FSignature.SetText(text); }
