#pragma once
#include <string>

#include "support/core/StringList.h"

// What the sender profiles see of the composer window: the From field with its
// history list, the three texts kept per sender, and the command state.
class TSenderFields {
public:
  virtual ~TSenderFields() = default;
  virtual std::string FromText() const = 0;
  virtual void SetFromText(const std::string& text) = 0;
  // The From field's list, newest first; setting it leaves the field's text alone.
  virtual TStrings FromHistory() const = 0;
  virtual void SetFromHistory(const TStrings& history) = 0;
  virtual std::string Organization() const = 0;
  virtual void SetOrganization(const std::string& text) = 0;
  virtual std::string ReplyTo() const = 0;
  virtual void SetReplyTo(const std::string& text) = 0;
  // CR LF line breaks.
  virtual std::string Signature() const = 0;
  virtual void SetSignature(const std::string& text) = 0;
  virtual void UpdateCommandState() = 0;
};

// The per-sender texts: entries "key=value", the key "O:", "R:" or "S:" and the
// address; keys compare ignoring case; a value may span lines.
class TSenderProfiles {
public:
  static constexpr int kMaxSenders = 8;

  // The entry key of one of the three texts of an address. An address holding
  // "=" would cut its key short, so it is escaped, under its own prefix so that
  // it can meet no other address's key; every other address is used as typed.
  static std::string KeyOf(char kind, const std::string& address);

  // The value of a key; empty when absent.
  std::string Value(const std::string& key) const;
  // Replaces in place, appends a new key, or removes the entry for an empty value.
  void SetValue(const std::string& key, const std::string& value);

  TStrings& Entries() { return FEntries; }
  const TStrings& Entries() const { return FEntries; }

private:
  int IndexOfName(const std::string& key) const;
  TStrings FEntries;
};

// Puts the From address first in the history and keeps its three texts.
void RememberSender(TSenderFields& fields, TSenderProfiles& profiles);
// As RememberSender, and the lists go to the settings store at once when
// that changed them, so that a crash keeps them.
void RememberAndSaveSender(TSenderFields& fields, TSenderProfiles& profiles);
// Brings back the three texts of the address now in the From field.
void RestoreSender(TSenderFields& fields, const TSenderProfiles& profiles);
// Lists "From" and "Org" of the settings store.
void SaveSenderProfiles(const TSenderFields& fields, const TSenderProfiles& profiles);
void LoadSenderProfiles(TSenderFields& fields, TSenderProfiles& profiles);
