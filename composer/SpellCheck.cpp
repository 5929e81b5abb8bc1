/*
 * Finds the installed Hunspell dictionaries, loads them, picks the words of a line and checks
 * them. FindDictionaries and PickLanguage choose a dictionary, LoadDictionary reads it once per
 * process, and a TSpeller puts the user's own words in front of it. Words travel as UTF-16 and are
 * converted to the dictionary's encoding only at the call into Hunspell. gLoadGuard covers the
 * loaded dictionaries and the library handle; the answer cache has no lock.
 */
#include "composer/SpellCheck.h"

#include <iconv.h>

#include <QHash>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "composer/HunspellLibrary.h"
#include "support/core/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

// Longer runs of letters are not words but data (encoded text, keys); Hunspell
// refuses them anyway.
constexpr qsizetype kMaxWordLength = 100;
// The cache of answers is dropped past this many words, so it cannot grow without end.
constexpr qsizetype kMaxCachedWords = 200000;

// Empty until DictionaryFolders is first asked or SetDictionaryFolders is called, so DICPATH is
// read once and later changes to it have no effect.
std::optional<std::vector<std::string>> gFolders;

bool Readable(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

// One conversion direction between UTF-8 and a dictionary's own encoding.
class TIconv {
public:
  // iconv_open takes the target encoding first. It reports an unknown name with the handle -1,
  // which Valid tests; Convert must not run on such a handle.
  TIconv(const char* to, const char* from) : FHandle(::iconv_open(to, from)) {}
  ~TIconv() {
    if (Valid()) ::iconv_close(FHandle);
  }
  // A copy would close the same handle a second time.
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

  // Empty when the text does not convert.
  std::string Convert(const std::string& text) const {
    // Four bytes out for each byte in, plus eight: a 5-byte word gets 28. The unused tail is cut
    // off after the conversion.
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    ::iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    // A character the target encoding lacks ends here. The caller gets an empty string and not
    // half a word, which could pass as a different, correct one.
    if (::iconv(FHandle, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) return std::string();
    out.resize(out.size() - outLeft);
    return out;
  }

private:
  iconv_t FHandle;
};

// Hunspell's names of 8-bit encodings, as iconv knows them.
std::string IconvName(const std::string& encoding) {
  // The prefix is 12 characters long, so "microsoft-cp1251" becomes "CP1251".
  if (encoding.rfind("microsoft-cp", 0) == 0) return "CP" + encoding.substr(12);
  return encoding;
}

// Ignores case, "-" and "_", so "utf-8", "UTF_8" and "UTF8" all count.
bool IsUtf8Name(const std::string& encoding) {
  std::string e;
  for (char c : encoding)
    if (c != '-' && c != '_') e += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return e == "UTF8";
}

bool StartsWithNoCase(QStringView text, const char* prefix) {
  return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// A whole blank-delimited piece that is an address or a link, not prose.
bool IsAddressOrLink(QStringView chunk) {
  return chunk.contains(u'@') || chunk.contains(QLatin1String("://")) || StartsWithNoCase(chunk, "www.") ||
         StartsWithNoCase(chunk, "<www.") || StartsWithNoCase(chunk, "news:") || StartsWithNoCase(chunk, "<news:") ||
         StartsWithNoCase(chunk, "mailto:");
}

// Marks keep a letter and its combining accent in one word. The underscore belongs here so that
// "foo_bar" is one run, which CheckableWords then drops whole instead of checking "foo" and "bar".
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }
bool IsApostrophe(QChar c) { return c == u'\'' || c == u'\u2019'; }

}  // namespace

// One Hunspell object with its converters and its cache of answers. The fields are initialised in
// the order they are declared, and each step needs an earlier one: the library creates the object,
// the object names the encoding, and the encoding opens the converters. Reordering the fields
// would break the constructor.
class TLoadedDictionary {
public:
  TLoadedDictionary(const TDictionary& dictionary, std::shared_ptr<const THunspellLibrary> library)
      : Language(dictionary.Language),
        FLibrary(std::move(library)),
        FHunspell(FLibrary->Create(dictionary.AffFile.c_str(), dictionary.DicFile.c_str())),
        FEncoding(FHunspell ? FLibrary->DicEncoding(FHunspell) : ""),
        FUtf8(IsUtf8Name(FEncoding)),
        FToDict(IconvName(FEncoding).c_str(), "UTF-8"),
        FFromDict("UTF-8", IconvName(FEncoding).c_str()) {}
  ~TLoadedDictionary() {
    // Runs before the fields are released, so the library is still open for this call.
    if (FHunspell) FLibrary->Destroy(FHunspell);
  }
  TLoadedDictionary(const TLoadedDictionary&) = delete;
  TLoadedDictionary& operator=(const TLoadedDictionary&) = delete;

  // False when Hunspell made nothing of it, or its encoding is one this system
  // cannot convert.
  bool Usable() const { return FHunspell && (FUtf8 || (FToDict.Valid() && FFromDict.Valid())); }

  bool Spell(const QString& word) {
    const auto hit = FCache.constFind(word);
    if (hit != FCache.constEnd()) return *hit;
    const std::string bytes = Encode(word);
    // Empty bytes mean the word cannot be written in the dictionary's encoding; it counts as
    // misspelled without asking Hunspell.
    const bool good = !bytes.empty() && FLibrary->Spell(FHunspell, bytes.c_str()) != 0;
    // Emptied as a whole before the insert, so the cache never holds more than kMaxCachedWords
    // entries.
    if (FCache.size() >= kMaxCachedWords) FCache.clear();
    FCache.insert(word, good);
    return good;
  }

  std::vector<QString> Suggest(const QString& word, std::size_t limit) {
    std::vector<QString> out;
    const std::string bytes = Encode(word);
    if (bytes.empty()) return out;
    char** list = nullptr;
    const int n = FLibrary->Suggest(FHunspell, &list, bytes.c_str());
    // The limit counts what was kept: a suggestion that does not decode is skipped and takes no
    // place.
    for (int i = 0; i < n && out.size() < limit; ++i) {
      const QString q = Decode(list[i]);
      if (!q.isEmpty()) out.push_back(q);
    }
    // Hunspell allocated the list, so it goes back with its full count n, even when the loop
    // stopped early at the limit.
    if (list) FLibrary->FreeList(FHunspell, &list, n);
    return out;
  }

  const std::string Language;

private:
  std::string Encode(const QString& word) const {
    const QByteArray utf8 = word.toUtf8();
    std::string s(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    return FUtf8 ? s : FToDict.Convert(s);
  }
  QString Decode(const std::string& bytes) const {
    const std::string utf8 = FUtf8 ? bytes : FFromDict.Convert(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }

  // Kept open while its dictionaries are.
  const std::shared_ptr<const THunspellLibrary> FLibrary;
  Hunhandle* const FHunspell;
  const std::string FEncoding;
  const bool FUtf8;
  TIconv FToDict;
  TIconv FFromDict;
  QHash<QString, bool> FCache;
};

namespace {

// Dictionaries stay loaded once used, by their affix file. Hunspell's objects
// share tables of the library's own, so they are only ever built one at a time.
std::mutex gLoadGuard;
// Used only when gLibrary is null, at the next read of a dictionary; both are accessed under
// gLoadGuard.
std::string gLibraryName = THunspellLibrary::kSoname;
// Opened by the first dictionary read, then kept.
std::shared_ptr<const THunspellLibrary> gLibrary;

}  // namespace

// The lock is held through the whole read, so two threads asking for the same dictionary get one
// object, and the second waits for the first.
TDictionaryHandle LoadDictionary(const TDictionary& dictionary) {
  static std::map<std::string, TDictionaryHandle> loaded;
  const std::lock_guard<std::mutex> lock(gLoadGuard);
  // Creates an empty slot for a new path. The failing returns below leave it empty, so a later
  // call tries that dictionary again.
  auto& slot = loaded[dictionary.AffFile];
  if (!slot) {
    // Tested here because Hunspell can hand back an object even for files it could not open.
    if (!Readable(dictionary.AffFile) || !Readable(dictionary.DicFile)) return nullptr;
    if (!gLibrary) gLibrary = std::make_shared<const THunspellLibrary>(gLibraryName.c_str());
    // A library that failed to open stays in gLibrary, so further reads fail here at once until
    // SetSpellingLibrary resets it.
    if (!gLibrary->Ok()) return nullptr;
    auto d = std::make_shared<TLoadedDictionary>(dictionary, gLibrary);
    if (!d->Usable()) return nullptr;
    slot = std::move(d);
  }
  return slot;
}

void SetSpellingLibrary(std::string soname) {
  const std::lock_guard<std::mutex> lock(gLoadGuard);
  gLibraryName = std::move(soname);
  // Drops only this reference; a loaded dictionary holds its own, which keeps the old library
  // open.
  gLibrary.reset();
}

std::vector<std::string> DefaultDictionaryFolders() {
  std::vector<std::string> folders;
  // Empty pieces are skipped: "/a::/b" gives "/a" and "/b". These folders come first, so their
  // dictionaries win over the system's.
  if (const char* p = std::getenv("DICPATH")) {
    std::stringstream list(p);
    for (std::string f; std::getline(list, f, ':');)
      if (!f.empty()) folders.push_back(f);
  }
  for (const char* f : {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"}) folders.push_back(f);
  return folders;
}

const std::vector<std::string>& DictionaryFolders() {
  if (!gFolders) gFolders = DefaultDictionaryFolders();
  return *gFolders;
}

void SetDictionaryFolders(std::vector<std::string> folders) { gFolders = std::move(folders); }

std::vector<TDictionary> FindDictionaries(const std::vector<std::string>& folders) {
  std::map<std::string, TDictionary> found;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // A folder that is missing or cannot be read sets ec and ends its loop, and the search goes on
    // with the next folder.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path aff = it->path();
      if (aff.extension() != ".aff") continue;
      fs::path dic = aff;
      dic.replace_extension(".dic");
      std::error_code e2;
      if (!fs::is_regular_file(aff, e2) || !fs::is_regular_file(dic, e2)) continue;
      const std::string language = aff.stem().string();
      // try_emplace keeps the entry already there, which is how an earlier folder wins; the map's
      // order gives the sorting by language.
      found.try_emplace(language, TDictionary{language, aff.string(), dic.string()});
    }
  }
  std::vector<TDictionary> out;
  for (auto& [language, d] : found) out.push_back(std::move(d));
  return out;
}

// The first variable that is set and not empty decides: "de_DE.UTF-8" gives "de_DE". "C.UTF-8" is
// cut to "C" and ends the search with an empty answer, without trying the next variable.
std::string LocaleLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string s = v;
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX") return std::string();
    return s;
  }
  return std::string();
}

std::string PickLanguage(const std::vector<TDictionary>& dictionaries, const std::string& stored,
                         const std::string& locale) {
  if (dictionaries.empty()) return std::string();
  const auto has = [&](const std::string& language) {
    return std::any_of(dictionaries.begin(), dictionaries.end(),
                       [&](const TDictionary& d) { return d.Language == language; });
  };
  if (!stored.empty() && has(stored)) return stored;
  if (!locale.empty() && has(locale)) return locale;
  // "en_GB" gives "en", which matches "en" itself or the first "en_..." in the list. The "_" in
  // the comparison keeps a longer language code with the same first letters from matching.
  const std::string family = locale.substr(0, locale.find('_'));
  if (!family.empty()) {
    for (const TDictionary& d : dictionaries)
      if (d.Language == family || d.Language.rfind(family + "_", 0) == 0) return d.Language;
  }
  return dictionaries.front().Language;
}

// Splits the line at blanks, drops addresses and links whole, then looks for runs of word
// characters in what is left. "see it's x86" gives the spans {0, 3} and {4, 4}; "x86" is dropped
// for its digits.
std::vector<TWordSpan> CheckableWords(QStringView line) {
  std::vector<TWordSpan> words;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && line[i].isSpace()) ++i;
    const qsizetype chunkStart = i;
    while (i < n && !line[i].isSpace()) ++i;
    const QStringView chunk = line.mid(chunkStart, i - chunkStart);
    if (chunk.isEmpty() || IsAddressOrLink(chunk)) continue;
    qsizetype j = 0;
    while (j < chunk.size()) {
      if (!IsWordChar(chunk[j])) {
        ++j;
        continue;
      }
      const qsizetype start = j;
      bool technical = false;
      // An apostrophe stays in the word only when a letter follows: "it's" is one word, while
      // "dogs'" ends at the "s" and "'tis" starts at the "t".
      while (j < chunk.size()) {
        const QChar c = chunk[j];
        if (IsWordChar(c)) {
          // Marks the run and reads on; breaking off here would leave the "x" of "x86" to be
          // checked as a word.
          technical = technical || c.isNumber() || c == u'_';
          ++j;
        } else if (IsApostrophe(c) && j + 1 < chunk.size() && chunk[j + 1].isLetter()) {
          ++j;
        } else {
          break;
        }
      }
      // start counts from the piece, so chunkStart is added to give a position in the line.
      if (!technical && j - start <= kMaxWordLength) words.push_back({chunkStart + start, j - start});
    }
  }
  return words;
}

// Looks at the first character only, so a line with a blank before the ">" is not taken as quoted.
bool IsQuotedLine(QStringView line) { return line.startsWith(u'>'); }

// The blank at the end is part of the delimiter; a bare "--" does not match.
bool IsSignatureDelimiter(QStringView line) { return line == QLatin1String("-- "); }

TSpeller::TSpeller() = default;
TSpeller::~TSpeller() = default;

bool TSpeller::Load(const TDictionary& dictionary) {
  FDictionary = LoadDictionary(dictionary);
  return Ready();
}

std::string TSpeller::Language() const { return FDictionary ? FDictionary->Language : std::string(); }

bool TSpeller::Check(const QString& word) {
  // Own words are tested before the dictionary and its cache, so a word passes as soon as it is
  // added, even if it was cached as wrong.
  if (!FDictionary || IsOwnWord(word)) return true;
  return FDictionary->Spell(word);
}

std::vector<QString> TSpeller::Suggest(const QString& word, std::size_t limit) {
  if (!FDictionary) return {};
  return FDictionary->Suggest(word, limit);
}

// A missing file gives an empty list. Blank lines are left out, and spaces around a word are
// trimmed.
std::vector<QString> ReadWordList(const std::string& path) {
  std::vector<QString> words;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const QString word = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed();
    if (!word.isEmpty()) words.push_back(word);
  }
  return words;
}

// Rewrites the whole list with the word at its end. A missing file reads as empty text, so the
// first word starts a new list. Duplicates are not looked for.
bool AddToWordList(const std::string& path, const QString& word) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  // Without this, a list ending in "colour" with no line break would turn the new word "gaol" into
  // "colourgaol".
  if (!text.empty() && text.back() != '\n') text += '\n';
  const QByteArray utf8 = word.toUtf8();
  text.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  text += '\n';
  return WriteFileAtomically(path, text);
}
