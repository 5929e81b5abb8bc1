#pragma once
#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Spelling over Hunspell's dictionaries: which are installed, one loaded
// language, the user's own words, and which words of a line are checked.

// One installed dictionary: its language ("en_US") and its two files.
struct TDictionary {
  std::string Language;
  std::string AffFile;
  std::string DicFile;
};

// The folders of $DICPATH, then the system's dictionary folders.
std::vector<std::string> DefaultDictionaryFolders();
// Where the program looks; the default folders unless set (tests set their own).
const std::vector<std::string>& DictionaryFolders();
void SetDictionaryFolders(std::vector<std::string> folders);

// One dictionary per language found in the folders (an earlier folder wins),
// sorted by language. A dictionary is a pair "<language>.aff" and "<language>.dic".
std::vector<TDictionary> FindDictionaries(const std::vector<std::string>& folders);

// The user's language as a dictionary names it ("en_US"), from LC_ALL,
// LC_MESSAGES or LANG; empty for the C locale.
std::string LocaleLanguage();

// The stored choice while it is installed, else the locale's language, else one
// of the locale's family ("en" for "en_GB"), else the first; empty without any.
std::string PickLanguage(const std::vector<TDictionary>& dictionaries, const std::string& stored,
                         const std::string& locale);

// A word of a line: its start and length in UTF-16 units.
struct TWordSpan {
  qsizetype Start = 0;
  qsizetype Length = 0;
  bool operator==(const TWordSpan&) const = default;
};

// The words of a line that are worth checking: runs of letters with inner
// apostrophes. Addresses, URLs, and words with digits or underscores are left out.
std::vector<TWordSpan> CheckableWords(QStringView line);

// The body's lines that are never checked: quoted text and the signature's
// delimiter line "-- ", after which the signature follows.
bool IsQuotedLine(QStringView line);
bool IsSignatureDelimiter(QStringView line);

// A dictionary in memory. Once read it stays, shared by every speller of the
// process; its checks keep a cache and are for one thread, the user interface's.
class TLoadedDictionary;
using TDictionaryHandle = std::shared_ptr<TLoadedDictionary>;

// Reads a dictionary (tens of milliseconds and megabytes the first time) or hands
// back the one read before; null when Hunspell cannot read it or its library
// cannot be opened. Safe on any thread.
TDictionaryHandle LoadDictionary(const TDictionary& dictionary);
// The library file Hunspell is opened from at the next read (tests name a
// missing one); dictionaries read already keep theirs.
void SetSpellingLibrary(std::string soname);

// Checks words against one loaded dictionary and the user's own words. Without a
// dictionary every word passes and nothing is suggested.
class TSpeller {
public:
  TSpeller();
  ~TSpeller();
  TSpeller(const TSpeller&) = delete;
  TSpeller& operator=(const TSpeller&) = delete;

  // False, leaving no dictionary loaded, when Hunspell cannot read it.
  bool Load(const TDictionary& dictionary);
  // Takes a dictionary read elsewhere; null leaves none.
  void Use(TDictionaryHandle dictionary) { FDictionary = std::move(dictionary); }
  bool Ready() const { return FDictionary != nullptr; }
  // The loaded dictionary's language; empty without one.
  std::string Language() const;

  bool Check(const QString& word);
  // Hunspell's suggestions, best first, at most `limit`.
  std::vector<QString> Suggest(const QString& word, std::size_t limit = 5);

  // The user's own words, accepted in every language.
  void AddOwnWord(const QString& word) { FOwnWords.insert(word); }
  bool IsOwnWord(const QString& word) const { return FOwnWords.count(word) != 0; }

private:
  TDictionaryHandle FDictionary;
  std::set<QString> FOwnWords;
};

// The personal word list: one word a line, UTF-8.
std::vector<QString> ReadWordList(const std::string& path);
// Appends a word to the list on disk, whole or not at all; false on failure.
bool AddToWordList(const std::string& path, const QString& word);
