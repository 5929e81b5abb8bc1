#pragma once
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>

#include <string>
#include <vector>

#include "composer/DictionaryLoader.h"
#include "composer/SpellCheck.h"
#include "composer/SpellHighlighter.h"

// Spelling in the composer window: the underlines of the body and the subject,
// the body's context menu, the chosen language (kept in the settings) and the
// user's own words (kept in the program's data folder). The dictionary is read
// off the user-interface thread once it is needed: when the body or the subject
// first holds text other than its placeholder, when the body's menu opens, a
// language is chosen or the checks before a send run. Until it is there,
// nothing is underlined.
class TComposerSpelling : public QObject {
  Q_OBJECT
public:
  // The placeholders are the texts the window puts into the empty fields.
  TComposerSpelling(QPlainTextEdit* body, QLineEdit* subject, const QString& bodyPlaceholder,
                    const QString& subjectPlaceholder, QObject* parent);

  static constexpr const char* kNoDictionary = QT_TRANSLATE_NOOP("TComposerSpelling", "No spelling dictionary is installed");
  static constexpr const char* kNotLoaded = QT_TRANSLATE_NOOP("TComposerSpelling", "The spelling dictionary could not be loaded");
  static constexpr const char* kLoading = QT_TRANSLATE_NOOP("TComposerSpelling", "Loading the spelling dictionary...");
  static constexpr const char* kNoSuggestions = QT_TRANSLATE_NOOP("TComposerSpelling", "(no suggestions)");
  static constexpr const char* kAddToDictionary = QT_TRANSLATE_NOOP("TComposerSpelling", "Add to dictionary");
  static constexpr const char* kLanguageMenu = QT_TRANSLATE_NOOP("TComposerSpelling", "Spelling language");

  const std::vector<TDictionary>& Dictionaries() const { return FDictionaries; }
  // The loaded dictionary's language; empty without one.
  std::string Language() const { return FSpeller.Language(); }
  // Starts reading the chosen language's dictionary, once.
  void StartLoading();
  bool Started() const { return FStarted; }
  bool Loading() const { return FLoader.Busy(); }
  // Waits for the dictionary being read (the checks before a send need it).
  void FinishLoading();
  // Starts reading the language, if installed; once it is read, it is
  // remembered and both fields are checked again.
  bool SetLanguage(const std::string& language);
  // Accepts the word from now on and keeps it in the personal list.
  void AddToDictionary(const QString& word);

  // The body's context menu for a point of its viewport; the caller deletes it
  // (a child of the body until then). The body's own commands come last.
  QMenu* CreateBodyMenu(const QPoint& pos);
  void SetBodyCommands(std::vector<QAction*> actions) { FBodyCommands = std::move(actions); }

  std::vector<std::string> SubjectMisspellings() const;
  TSpeller& Speller() { return FSpeller; }
  TLineSpelling* SubjectSpelling() const { return FSubjectSpelling; }

  // The personal word list's file.
  static std::string WordListPath();

signals:
  // A dictionary was read, or could not be, and both fields were checked again.
  void DictionaryLoaded();

private:
  // Asks for the dictionary, from the event loop, once a field holds text.
  void FieldChanged();
  bool HoldsText() const;
  void Loaded(TDictionaryHandle dictionary);
  void BodyMenuRequested(const QPoint& pos);
  void AddSpellingEntries(QMenu* menu, QAction* before, const QPoint& pos);
  void RecheckAll();

  QPlainTextEdit* FBody;
  QLineEdit* FSubject;
  std::vector<QAction*> FBodyCommands;
  const QString FBodyPlaceholder;
  const QString FSubjectPlaceholder;
  std::vector<TDictionary> FDictionaries;
  TSpeller FSpeller;
  // The language being read or last read, and whether it is the user's choice to keep.
  std::string FChosen;
  bool FKeepChoice = false;
  bool FStarted = false;
  bool FStartAsked = false;
  TDictionaryLoader FLoader;
  TSpellHighlighter* FBodyHighlighter;
  TLineSpelling* FSubjectSpelling;
};
