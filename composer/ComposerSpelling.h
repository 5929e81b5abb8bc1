#pragma once
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>

#include <string>
#include <vector>

#include "composer/SpellCheck.h"
#include "composer/SpellHighlighter.h"

// Spelling in the composer window: the underlines of the body and the subject,
// the body's context menu, the chosen language (kept in the settings) and the
// user's own words (kept in the program's data folder).
class TComposerSpelling : public QObject {
  Q_OBJECT
public:
  TComposerSpelling(QPlainTextEdit* body, QLineEdit* subject, QObject* parent);

  static constexpr const char* kNoDictionary = "No spelling dictionary is installed";
  static constexpr const char* kNotLoaded = "The spelling dictionary could not be loaded";
  static constexpr const char* kNoSuggestions = "(no suggestions)";
  static constexpr const char* kAddToDictionary = "Add to dictionary";
  static constexpr const char* kLanguageMenu = "Spelling language";

  const std::vector<TDictionary>& Dictionaries() const { return FDictionaries; }
  std::string Language() const { return FSpeller.Language(); }
  // Loads the language, remembers it and checks both fields again.
  bool SetLanguage(const std::string& language);
  // Accepts the word from now on and keeps it in the personal list.
  void AddToDictionary(const QString& word);

  // The body's context menu for a point of its viewport; the caller deletes it
  // (a child of the body until then).
  QMenu* CreateBodyMenu(const QPoint& pos);

  std::vector<std::string> SubjectMisspellings() const;
  TSpeller& Speller() { return FSpeller; }
  TSpellHighlighter* BodyHighlighter() const { return FBodyHighlighter; }
  TLineSpelling* SubjectSpelling() const { return FSubjectSpelling; }

  // The personal word list's file.
  static std::string WordListPath();

private:
  void BodyMenuRequested(const QPoint& pos);
  void AddSpellingEntries(QMenu* menu, QAction* before, const QPoint& pos);
  void RecheckAll();

  QPlainTextEdit* FBody;
  std::vector<TDictionary> FDictionaries;
  TSpeller FSpeller;
  TSpellHighlighter* FBodyHighlighter;
  TLineSpelling* FSubjectSpelling;
};
