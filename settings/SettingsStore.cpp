/*
 * Keeps named text values in one QSettings store that is opened lazily: reads and writes go
 * through EnsureOpen, and a new key path or folder closes the store so that the next access opens
 * the right one. Integers travel as text through ReadString and WriteString, and lists as a
 * "Count" plus values named "0", "1" and so on. Writes meet in Store, which runs KeepPrivate first
 * and syncs at once unless a TBatch is open. Exceptions from opening stop in the public read and
 * write methods, which turn them into the default, an empty list or false.
 */
#include "settings/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/DataFolder.h"
#include "support/QtString.h"
#include "support/core/StrUtils.h"
#include "support/core/Texts.h"

namespace {

// Digits from text[pos] to the end; the magnitude is limited to `limit`.
bool ParseDigits(const std::string& text, std::size_t pos, int base, std::uint64_t limit, std::uint64_t& out) {
  // No digits at all is a failure, so a lone "-" or "$" does not read as zero.
  if (pos >= text.size()) return false;
  std::uint64_t v = 0;
  for (; pos < text.size(); ++pos) {
    const int d = HexDigitValue(text[pos]);
    if (d < 0 || d >= base) return false;
    // The limit is tested after each digit and callers pass at most 0xFFFFFFFF, so v is small
    // enough here that the multiplication cannot overflow 64 bits.
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (v > limit) return false;
  }
  out = v;
  return true;
}

QString Key(const std::string& section, const std::string& name) { return ToQ(section + "/" + name); }

}  // namespace

bool ParseSettingInteger(const std::string& text, std::int32_t& value) {
  std::uint64_t v = 0;
  // Hexadecimal covers the full 32 bits, so $80000008 is a negative number.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (!ParseDigits(text, 2, 16, 0xFFFFFFFFu, v)) return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }
  std::size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p < text.size() && text[p] == '$') {
    if (!ParseDigits(text, p + 1, 16, 0xFFFFFFFFu, v)) return false;
    auto u = static_cast<std::uint32_t>(v);
    // Negated as unsigned, where wrapping is defined: "-$1" gives 0xFFFFFFFF, which is -1.
    if (negative) u = 0u - u;
    value = static_cast<std::int32_t>(u);
    return true;
  }
  // The negative range reaches one further, so "-2147483648" converts while "2147483648" is
  // refused.
  if (!ParseDigits(text, p, 10, negative ? 2147483648u : 2147483647u, v)) return false;
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
  return true;
}

TAppIni::TAppIni() = default;

TAppIni::~TAppIni() { Close(); }

void TAppIni::SetAppKey(const std::string& path) {
  if (path == FAppKey) return;
  // Closed before the path changes, so pending values are synced to the file they were written
  // for.
  Close();
  FAppKey = path;
}

void TAppIni::SetStoreFolder(const std::string& folder) {
  if (folder == FFolder) return;
  Close();
  FFolder = folder;
}

std::string TAppIni::FileName() const {
  if (FAppKey.empty()) return std::string();
  std::string root = FFolder;
  if (root.empty()) root = FromQ(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  // Only plain names become folders: the key path never climbs out of the root.
  std::string rel;
  std::size_t start = 0;
  // Both separators split the path and empty parts drop out: "\A\B\1.0" under root R gives
  // "R/A/B/1.0.ini". The last part ends at the text's end, which puts start past it and stops the
  // loop.
  while (start <= FAppKey.size()) {
    std::size_t end = FAppKey.find_first_of("\\/", start);
    if (end == std::string::npos) end = FAppKey.size();
    const std::string part = FAppKey.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") rel += (rel.empty() ? "" : "/") + part;
    start = end + 1;
  }
  if (rel.empty()) return std::string();
  return root + "/" + rel + ".ini";
}

void TAppIni::EnsureOpen() {
  if (!FIni) Open();
}

void TAppIni::Open() {
  if (FAppKey.empty()) throw EAppIniError(TrText("SettingsStore", "No application key specified"));
  Close();
#ifdef _WIN32
  FIni = std::make_unique<QSettings>(ToQ("HKEY_CURRENT_USER\\Software" + FAppKey), QSettings::NativeFormat);
#else
  const std::string file = FileName();
  if (file.empty()) throw EAppIniError(TrText("SettingsStore", "No application key specified"));
  MakeFolders(file.substr(0, file.rfind('/')));
  FIni = std::make_unique<QSettings>(ToQ(file), QSettings::IniFormat);
#endif
  // A newly opened store has not had its file mode set, so its first write runs KeepPrivate in
  // full.
  FPrivate = false;
}

// The file can hold a proxy login, so it is the user's alone, as the cookie
// jar is. Made so before the first write: the store's rewrites keep the mode
// of the file they replace.
void TAppIni::KeepPrivate() {
#ifndef _WIN32
  if (FPrivate) return;
  const std::string file = FileName();
  // O_CREAT with 0600 gives a new file its mode from the start; the fchmod below narrows one that
  // already exists. O_NOFOLLOW refuses a symbolic link as the last part of the path.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
#endif
  FPrivate = true;
}

void TAppIni::Close() {
  std::unique_ptr<QSettings> ini = std::move(FIni);
  FIni.reset();
  if (ini) ini->sync();
}

std::string TAppIni::ReadString(const std::string& section, const std::string& name, const std::string& def) {
  try {
    EnsureOpen();
    const QString key = Key(section, name);
    if (!FIni->contains(key)) return def;
    const QVariant v = FIni->value(key);
    // A hand-edited value with bare commas comes back as a list of its parts.
    if (v.typeId() == QMetaType::QStringList) return FromQ(v.toStringList().join(','));
    if (v.typeId() != QMetaType::QString) return def;
    return FromQ(v.toString());
  } catch (...) {
    return def;
  }
}

bool TAppIni::Store(const std::string& section, const std::string& name, const std::string& text) {
  EnsureOpen();
  KeepPrivate();
  FIni->setValue(Key(section, name), ToQ(text));
  // Inside a batch, true means only that QSettings has taken the value; the sync comes when the
  // outermost TBatch ends.
  if (FBatchDepth > 0) return true;
  FIni->sync();
  return FIni->status() == QSettings::NoError;
}

bool TAppIni::WriteString(const std::string& section, const std::string& name, const std::string& text) {
  try {
    return Store(section, name, text);
  } catch (...) {
    return false;
  }
}

std::int32_t TAppIni::ReadInteger(const std::string& section, const std::string& name, std::int32_t def) {
  try {
    EnsureOpen();
    if (!FIni->contains(Key(section, name))) return def;
    std::int32_t v = 0;
    return ParseSettingInteger(ReadString(section, name, std::string()), v) ? v : def;
  } catch (...) {
    return def;
  }
}

bool TAppIni::WriteInteger(const std::string& section, const std::string& name, std::int32_t value) {
  return WriteString(section, name, std::to_string(value));
}

void TAppIni::ReadStrings(const std::string& section, TStrings& list) {
  list.clear();
  try {
    std::int64_t n = ReadInteger(section, "Count", 0);
    if (n <= 0) return;
    // Items the count names but the section lacks read as empty; a count far
    // beyond the values present is cut rather than believed.
    FIni->beginGroup(ToQ(section));
    // "Count" is itself one of these keys: two items make present 3, so a count of 1000 is cut to
    // 259.
    const auto present = static_cast<std::int64_t>(FIni->childKeys().size());
    // The group must be left before the loop below, because Key builds the full "section/name"
    // path.
    FIni->endGroup();
    if (n > present + kMaxMissingItems) n = present + kMaxMissingItems;
    list.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) list.push_back(ReadString(section, std::to_string(i), std::string()));
  } catch (...) {
    list.clear();
  }
}

bool TAppIni::WriteStrings(const std::string& section, const TStrings& list) {
  try {
    const TBatch batch(*this);
    // Items of a longer earlier list stay in the store, but ReadStrings stops at the new count.
    WriteInteger(section, "Count", static_cast<std::int32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) WriteString(section, std::to_string(i), list[i]);
    return true;
  } catch (...) {
    return false;
  }
}

TAppIni::TBatch::~TBatch() {
  // Nested batches only count down; the last one syncs, provided something has opened the store.
  if (--FStore.FBatchDepth == 0 && FStore.FIni) FStore.FIni->sync();
}

TAppIni& AppIni() {
  static TAppIni store;
  return store;
}
