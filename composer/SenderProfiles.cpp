/*
 * Remembers the organization, reply address and signature used with each sender address, and puts
 * them back when that address is chosen. Entries are "key=value" strings in one list, where the
 * key joins a kind letter (O, R or S) and the address. RememberSender moves data from the fields
 * to the profiles and RestoreSender moves it back, while Save and Load exchange the list and the
 * sender history with the settings.
 */
#include "composer/SenderProfiles.h"

#include "settings/SettingsStore.h"
#include "support/RecentList.h"
#include "support/QtString.h"
#include "support/core/StrUtils.h"

std::string TSenderProfiles::KeyOf(char kind, const std::string& address) {
  std::string key(1, kind);
  if (address.find('=') == std::string::npos) return key + ":" + address;
  // "%" never follows the letter of a plain key, and "%XX" keeps the escape reversible.
  key += "%:";
  for (char c : address) {
    if (c == '=') key += "%3D";
    else if (c == '%') key += "%25";
    else key += c;
  }
  return key;
}

int TSenderProfiles::IndexOfName(const std::string& key) const {
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    const auto eq = FEntries[i].find('=');
    if (eq != std::string::npos && AnsiSameText(std::string_view(FEntries[i]).substr(0, eq), key))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TSenderProfiles::Value(const std::string& key) const {
  const int i = IndexOfName(key);
  if (i < 0) return std::string();
  const std::string& e = FEntries[static_cast<std::size_t>(i)];
  // Cuts at the first "=" only, so a value may contain more of them.
  return e.substr(e.find('=') + 1);
}

void TSenderProfiles::SetValue(const std::string& key, const std::string& value) {
  const int i = IndexOfName(key);
  // An empty value deletes the entry; Value() returns an empty string for a missing key, so
  // readers see no difference.
  if (value.empty()) {
    if (i >= 0) FEntries.erase(FEntries.begin() + i);
  } else if (i >= 0) {
    FEntries[static_cast<std::size_t>(i)] = key + "=" + value;
  } else {
    FEntries.push_back(key + "=" + value);
  }
}

void RememberSender(TSenderFields& fields, TSenderProfiles& profiles) {
  // Read before the history changes, as the keys below must use the address the user entered.
  const std::string address = fields.FromText();
  TStrings history = fields.FromHistory();
  InsertRecent(history, address, TSenderProfiles::kMaxSenders);
  fields.SetFromHistory(history);
  // Changing the list may disturb the field's text.
  fields.SetFromText(history.front());
  profiles.SetValue(TSenderProfiles::KeyOf('O', address), fields.Organization());
  profiles.SetValue(TSenderProfiles::KeyOf('R', address), fields.ReplyTo());
  profiles.SetValue(TSenderProfiles::KeyOf('S', address), fields.Signature());
}

void RememberAndSaveSender(TSenderFields& fields, TSenderProfiles& profiles) {
  // Copies taken beforehand, so that settings are written only when something really changed.
  const TStrings history = fields.FromHistory();
  const TStrings entries = profiles.Entries();
  RememberSender(fields, profiles);
  if (fields.FromHistory() != history || profiles.Entries() != entries) SaveSenderProfiles(fields, profiles);
}

// A detail with no stored entry is set to empty, so nothing of the previous sender stays behind.
void RestoreSender(TSenderFields& fields, const TSenderProfiles& profiles) {
  const std::string address = fields.FromText();
  fields.SetOrganization(profiles.Value(TSenderProfiles::KeyOf('O', address)));
  fields.SetReplyTo(profiles.Value(TSenderProfiles::KeyOf('R', address)));
  fields.SetSignature(profiles.Value(TSenderProfiles::KeyOf('S', address)));
  fields.UpdateCommandState();
}

void SaveSenderProfiles(const TSenderFields& fields, const TSenderProfiles& profiles) {
  const TAppIni::TBatch batch(AppIni());
  AppIni().WriteStrings("From", fields.FromHistory());
  // "Org" holds all three kinds of entry, not just organizations; LoadSenderProfiles must read the
  // same two sections.
  AppIni().WriteStrings("Org", profiles.Entries());
}

void LoadSenderProfiles(TSenderFields& fields, TSenderProfiles& profiles) {
  TStrings history;
  AppIni().ReadStrings("From", history);
  fields.SetFromHistory(history);
  AppIni().ReadStrings("Org", profiles.Entries());
}
