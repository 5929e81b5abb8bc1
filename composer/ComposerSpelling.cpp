/*
 * Checks the body and the subject against one shared speller and builds the body's context menu.
 * Text arriving in either field queues a single start of the dictionary read; the loader reports
 * back to Loaded, which hands the dictionary to the speller, checks both fields again and then
 * tells listeners. The menu does no checking of its own: it offers corrections for words the
 * highlighter has already marked. The checks before a send call FinishLoading before they ask for
 * the subject's misspellings.
 */
#include "composer/ComposerSpelling.h"

#include <QActionGroup>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>
#include <utility>

#include "settings/DataFolder.h"
#include "settings/SettingsStore.h"
#include "support/QtString.h"
#include "support/QtText.h"

namespace {

constexpr const char* kSection = "Spelling";
constexpr const char* kLanguageValue = "Language";

// The underlined word of the block at a position within it, as the highlighter
// marked it; an empty range where the word there is not marked.
QTextLayout::FormatRange MarkedWordAt(const QTextBlock& block, int positionInBlock) {
  if (const QTextLayout* layout = block.layout()) {
    // The end counts as inside: a word at 4 of length 3 is found from 4 to 7, so a click just
    // behind its last letter still gets it.
    for (const QTextLayout::FormatRange& r : layout->formats())
      if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline && r.start <= positionInBlock &&
          positionInBlock <= r.start + r.length)
        return r;
  }
  return {};
}

}  // namespace

TComposerSpelling::TComposerSpelling(QPlainTextEdit* body, QLineEdit* subject, const QString& bodyPlaceholder,
                                     const QString& subjectPlaceholder, QObject* parent)
    : QObject(parent),
      FBody(body),
      FSubject(subject),
      FBodyPlaceholder(bodyPlaceholder),
      FSubjectPlaceholder(subjectPlaceholder),
      FDictionaries(FindDictionaries(DictionaryFolders())) {
  // Own words and the language choice are in place before the fields are watched, so the first
  // change can start the right read.
  for (const QString& w : ReadWordList(WordListPath())) FSpeller.AddOwnWord(w);
  FChosen = PickLanguage(FDictionaries, AppIni().ReadString(kSection, kLanguageValue, std::string()), LocaleLanguage());
  connect(&FLoader, &TDictionaryLoader::Loaded, this, &TComposerSpelling::Loaded);
  FBodyHighlighter = new TSpellHighlighter(body->document(), FSpeller);
  FSubjectSpelling = new TLineSpelling(subject, FSpeller);
  body->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(body, &QWidget::customContextMenuRequested, this, &TComposerSpelling::BodyMenuRequested);
  connect(body->document(), &QTextDocument::contentsChanged, this, &TComposerSpelling::FieldChanged);
  connect(subject, &QLineEdit::textChanged, this, &TComposerSpelling::FieldChanged);
}

std::string TComposerSpelling::WordListPath() { return ProgramDataFolder() + "/personal-words.txt"; }

void TComposerSpelling::StartLoading() {
  if (FStarted) return;
  // Set even if no dictionary matches the choice: later calls then do nothing, and only
  // SetLanguage starts a read.
  FStarted = true;
  for (const TDictionary& d : FDictionaries)
    if (d.Language == FChosen) FLoader.Start(d);
}

// A fresh window holds only the placeholders and reads no dictionary; the
// first text put in, typed or loaded, starts the read.
void TComposerSpelling::FieldChanged() {
  if (FStartAsked || FStarted || !HoldsText()) return;
  // Covers the time until the queued call runs, during which FStarted is still false and more
  // typing would queue it again.
  FStartAsked = true;
  // Queued: a message put in before the window is shown is read once it is on screen.
  QMetaObject::invokeMethod(this, &TComposerSpelling::StartLoading, Qt::QueuedConnection);
}

bool TComposerSpelling::HoldsText() const {
  const QString subject = FSubject->text();
  if (!subject.isEmpty() && subject != FSubjectPlaceholder) return true;
  // An empty body does not match the placeholder either, so it is ruled out first.
  return !FBody->document()->isEmpty() && !MemoHolds(FBody, FBodyPlaceholder);
}

void TComposerSpelling::FinishLoading() {
  StartLoading();
  FLoader.Wait();
}

bool TComposerSpelling::SetLanguage(const std::string& language) {
  for (const TDictionary& d : FDictionaries) {
    if (d.Language != language) continue;
    // Stops a StartLoading still in the queue from starting a second read.
    FStarted = true;
    FChosen = language;
    FKeepChoice = true;
    FLoader.Start(d);
    return true;
  }
  return false;
}

void TComposerSpelling::Loaded(TDictionaryHandle dictionary) {
  FSpeller.Use(std::move(dictionary));
  // Only a language the user picked, and whose dictionary was read, is stored; a default choice or
  // a failed read leaves the setting alone.
  if (FKeepChoice && FSpeller.Ready()) AppIni().WriteString(kSection, kLanguageValue, FChosen);
  FKeepChoice = false;
  RecheckAll();
  emit DictionaryLoaded();
}

void TComposerSpelling::AddToDictionary(const QString& word) {
  if (word.isEmpty() || FSpeller.IsOwnWord(word)) return;
  // The speller must know the word before the fields are checked again, or its underline would
  // come back.
  FSpeller.AddOwnWord(word);
  // A failed write loses the word at the next start only; nothing to ask the user.
  AddToWordList(WordListPath(), word);
  FBodyHighlighter->RecheckWord(word);
  FSubjectSpelling->Recheck();
}

void TComposerSpelling::RecheckAll() {
  FBodyHighlighter->RecheckAll();
  FSubjectSpelling->Recheck();
}

std::vector<std::string> TComposerSpelling::SubjectMisspellings() const {
  std::vector<std::string> words;
  for (const QString& w : FSubjectSpelling->MisspeltWords()) words.push_back(FromQ(w));
  return words;
}

QMenu* TComposerSpelling::CreateBodyMenu(const QPoint& pos) {
  StartLoading();
  QMenu* menu = FBody->createStandardContextMenu(pos);
  QAction* first = menu->actions().value(0);
  AddSpellingEntries(menu, first, pos);
  if (first) menu->insertSeparator(first);
  if (!FBodyCommands.empty()) menu->addSeparator();
  for (QAction* a : FBodyCommands) menu->addAction(a);
  return menu;
}

void TComposerSpelling::AddSpellingEntries(QMenu* menu, QAction* before, const QPoint& pos) {
  const auto addLine = [&](const char* text) {
    auto* a = new QAction(tr(text), menu);
    a->setEnabled(false);
    menu->insertAction(before, a);
  };
  if (FDictionaries.empty()) {
    addLine(kNoDictionary);
    return;
  }
  // Asked before Ready(), since the speller keeps the previous dictionary while another language
  // is being read.
  if (Loading()) {
    addLine(kLoading);
  } else if (!FSpeller.Ready()) {
    addLine(kNotLoaded);
  } else {
    const QTextCursor at = FBody->cursorForPosition(pos);
    const QTextBlock block = at.block();
    const QTextLayout::FormatRange marked = MarkedWordAt(block, at.positionInBlock());
    if (marked.length > 0) {
      const QString word = block.text().mid(marked.start, marked.length);
      // From a position in the block to one in the document: a block at 100 with a mark at 4 gives
      // 104.
      const int start = block.position() + marked.start;
      const std::vector<QString> suggestions = FSpeller.Suggest(word);
      for (const QString& s : suggestions) {
        auto* a = new QAction(s, menu);
        // Runs after this method has returned, so it holds its own copies of the position and the
        // texts.
        connect(a, &QAction::triggered, this, [this, start, word, s] {
          QTextCursor c(FBody->document());
          c.setPosition(start);
          c.setPosition(start + static_cast<int>(word.size()), QTextCursor::KeepAnchor);
          // The word may have changed since the menu opened.
          if (c.selectedText() == word) c.insertText(s);
        });
        menu->insertAction(before, a);
      }
      if (suggestions.empty()) addLine(kNoSuggestions);
      auto* add = new QAction(tr(kAddToDictionary), menu);
      connect(add, &QAction::triggered, this, [this, word] { AddToDictionary(word); });
      menu->insertAction(before, add);
      menu->insertSeparator(before);
    }
  }
  auto* languages = new QMenu(tr(kLanguageMenu), menu);
  // The group is exclusive, so at most one language is ticked: FChosen, even while its dictionary
  // is still being read.
  auto* group = new QActionGroup(languages);
  for (const TDictionary& d : FDictionaries) {
    QAction* a = languages->addAction(ToQ(d.Language));
    a->setCheckable(true);
    a->setChecked(d.Language == FChosen);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, language = d.Language] { SetLanguage(language); });
  }
  menu->insertMenu(before, languages);
}

void TComposerSpelling::BodyMenuRequested(const QPoint& pos) {
  // exec() returns once the menu is closed, and the chosen entry has run by then, so the menu can
  // be deleted here.
  const std::unique_ptr<QMenu> menu(CreateBodyMenu(pos));
  menu->exec(FBody->viewport()->mapToGlobal(pos));
}
