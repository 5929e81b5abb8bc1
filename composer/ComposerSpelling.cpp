#include "composer/ComposerSpelling.h"

#include <QActionGroup>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

#include "settings/DataFolder.h"
#include "settings/SettingsStore.h"
#include "support/QtString.h"

namespace {

constexpr const char* kSection = "Spelling";
constexpr const char* kLanguageValue = "Language";

// The underlined word of the block at a position within it, as the highlighter
// marked it; an empty range where the word there is not marked.
QTextLayout::FormatRange MarkedWordAt(const QTextBlock& block, int positionInBlock) {
  if (const QTextLayout* layout = block.layout()) {
    for (const QTextLayout::FormatRange& r : layout->formats())
      if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline && r.start <= positionInBlock &&
          positionInBlock <= r.start + r.length)
        return r;
  }
  return {};
}

}  // namespace

TComposerSpelling::TComposerSpelling(QPlainTextEdit* body, QLineEdit* subject, QObject* parent)
    : QObject(parent), FBody(body), FDictionaries(FindDictionaries(DictionaryFolders())) {
  for (const QString& w : ReadWordList(WordListPath())) FSpeller.AddOwnWord(w);
  const std::string language =
      PickLanguage(FDictionaries, AppIni().ReadString(kSection, kLanguageValue, std::string()), LocaleLanguage());
  for (const TDictionary& d : FDictionaries)
    if (d.Language == language) FSpeller.Load(d);
  FBodyHighlighter = new TSpellHighlighter(body->document(), FSpeller);
  FSubjectSpelling = new TLineSpelling(subject, FSpeller);
  FSubjectSpelling->Recheck();
  body->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(body, &QWidget::customContextMenuRequested, this, &TComposerSpelling::BodyMenuRequested);
}

std::string TComposerSpelling::WordListPath() { return ProgramDataFolder() + "/personal-words.txt"; }

bool TComposerSpelling::SetLanguage(const std::string& language) {
  for (const TDictionary& d : FDictionaries) {
    if (d.Language != language) continue;
    if (!FSpeller.Load(d)) break;
    AppIni().WriteString(kSection, kLanguageValue, language);
    RecheckAll();
    return true;
  }
  return false;
}

void TComposerSpelling::AddToDictionary(const QString& word) {
  if (word.isEmpty() || FSpeller.IsOwnWord(word)) return;
  FSpeller.AddOwnWord(word);
  // A failed write loses the word at the next start only; nothing to ask the user.
  AddToWordList(WordListPath(), word);
  FBodyHighlighter->RecheckWord(word);
  FSubjectSpelling->Recheck();
}

void TComposerSpelling::RecheckAll() {
  FBodyHighlighter->rehighlight();
  FSubjectSpelling->Recheck();
}

std::vector<std::string> TComposerSpelling::SubjectMisspellings() const {
  std::vector<std::string> words;
  for (const QString& w : FSubjectSpelling->MisspeltWords()) words.push_back(FromQ(w));
  return words;
}

QMenu* TComposerSpelling::CreateBodyMenu(const QPoint& pos) {
  QMenu* menu = FBody->createStandardContextMenu(pos);
  QAction* first = menu->actions().value(0);
  AddSpellingEntries(menu, first, pos);
  if (first) menu->insertSeparator(first);
  return menu;
}

void TComposerSpelling::AddSpellingEntries(QMenu* menu, QAction* before, const QPoint& pos) {
  const auto addLine = [&](const char* text) {
    auto* a = new QAction(QString::fromLatin1(text), menu);
    a->setEnabled(false);
    menu->insertAction(before, a);
  };
  if (FDictionaries.empty()) {
    addLine(kNoDictionary);
    return;
  }
  if (!FSpeller.Ready()) {
    addLine(kNotLoaded);
  } else {
    const QTextCursor at = FBody->cursorForPosition(pos);
    const QTextBlock block = at.block();
    const QTextLayout::FormatRange marked = MarkedWordAt(block, at.positionInBlock());
    if (marked.length > 0) {
      const QString word = block.text().mid(marked.start, marked.length);
      const int start = block.position() + marked.start;
      const std::vector<QString> suggestions = FSpeller.Suggest(word);
      for (const QString& s : suggestions) {
        auto* a = new QAction(s, menu);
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
      auto* add = new QAction(QString::fromLatin1(kAddToDictionary), menu);
      connect(add, &QAction::triggered, this, [this, word] { AddToDictionary(word); });
      menu->insertAction(before, add);
      menu->insertSeparator(before);
    }
  }
  auto* languages = new QMenu(QString::fromLatin1(kLanguageMenu), menu);
  auto* group = new QActionGroup(languages);
  for (const TDictionary& d : FDictionaries) {
    QAction* a = languages->addAction(ToQ(d.Language));
    a->setCheckable(true);
    a->setChecked(d.Language == FSpeller.Language());
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, language = d.Language] { SetLanguage(language); });
  }
  menu->insertMenu(before, languages);
}

void TComposerSpelling::BodyMenuRequested(const QPoint& pos) {
  const std::unique_ptr<QMenu> menu(CreateBodyMenu(pos));
  menu->exec(FBody->viewport()->mapToGlobal(pos));
}
