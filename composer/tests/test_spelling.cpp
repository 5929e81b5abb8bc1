// Spelling in the composer against the real Hunspell and the installed en_US
// dictionary (hunspell-en-us), plus a small dictionary of the test's own for
// the choice of language.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "composer/ComposerSpelling.h"
#include "composer/ComposerWindow.h"
#include "composer/SendChecks.h"
#include "tests/kit/ComposerControls.h"
#include "composer/DictionaryLoader.h"
#include "composer/HunspellLibrary.h"
#include "settings/MessageFile.h"
#include "settings/SettingsStore.h"
#include "support/QtText.h"
#include "support/core/XdgFolders.h"
#include "tests/kit/LoopWait.h"
#include "tests/kit/ScriptedDialogs.h"
#include "tests/kit/TempStore.h"
#include "tests/kit/TestPeers.h"

using namespace peers;

// GoogleTest finds this by the argument's namespace. QString is in the global one, so the function
// has to stand outside the unnamed namespace below, where that lookup would not see it.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const char kSystemFolder[] = "/usr/share/hunspell";
// Reading a dictionary takes well under a second; this only bounds a failure.
constexpr int kLoadLimitMs = 30000;

// Spans hold only a start and a length, so each is cut out of the line it was found in and copied
// to a string of its own.
std::vector<QString> Texts(QStringView line, const std::vector<TWordSpan>& spans) {
  std::vector<QString> out;
  for (const TWordSpan& s : spans) out.push_back(line.mid(s.Start, s.Length).toString());
  return out;
}

// The words the body's highlighter marked, read back from the blocks' formats.
std::vector<QString> Underlined(const TMemo* memo) {
  // The highlighter puts its marks into each block's layout, not into the text's own character
  // formats, so that is where they are read. The words come out in the order of the text.
  std::vector<QString> words;
  for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
      if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) words.push_back(b.text().mid(r.start, r.length));
  return words;
}

std::vector<QString> Words(std::initializer_list<const char*> words) {
  std::vector<QString> out;
  for (const char* w : words) out.push_back(QString::fromUtf8(w));
  return out;
}

// Binary mode and stream iterators give the bytes as they are, line ends included.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpellingWords, OnlyProseIsChecked) {
  // Apostrophes count inside a word and are dropped at its edges: don't stays whole, users' gives
  // users. Hyphens and dashes split words. Mail and web addresses are skipped whole, and so is a
  // run with a digit or an underscore, such as ver2 or foo_bar.
  const struct {
    const char* Line;
    std::vector<QString> Words;
  } cases[] = {
      {"Hello, world!", Words({"Hello", "world"})},
      {"don't 'quote' the users' \xE2\x80\x99tis", Words({"don't", "quote", "the", "users", "tis"})},
      {"mail ann@exampel.org or <ann@exampel.org>", Words({"mail", "or"})},
      {"see http://exampel.org/pathh, www.exampel.org and news:alt.tst", Words({"see", "and"})},
      {"ver2 abc123 2nd foo_bar 42 x", Words({"x"})},
      {"well-known caf\xC3\xA9\xE2\x80\x94na\xC3\xAFve", Words({"well", "known", "caf\xC3\xA9", "na\xC3\xAFve"})},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    const QString line = QString::fromUtf8(c.Line);
    EXPECT_EQ(Texts(line, CheckableWords(line)), c.Words);
  }
}

TEST(SpellingWords, LanguageFromTheStoredChoiceThenTheLocale) {
  // Only the names matter for the choice, so the file paths are left empty.
  const std::vector<TDictionary> installed = {{"de_DE", "", ""}, {"en_GB", "", ""}, {"en_US", "", ""}};
  // The order tried is the stored language, the locale's own, the first one of the same language,
  // then the first installed. With en_AU no exact match exists and en_GB is taken; pt_BR has no
  // relative here, so de_DE is.
  const struct {
    const char *Stored, *Locale, *Picked;
  } cases[] = {
      {"en_GB", "de_DE", "en_GB"},
      {"fr_FR", "de_DE", "de_DE"},  // the stored one is gone
      {"", "en_US", "en_US"},
      {"", "en_AU", "en_GB"},  // the locale's family
      {"", "", "de_DE"},
      {"", "pt_BR", "de_DE"},
  };
  for (const auto& c : cases) EXPECT_EQ(PickLanguage(installed, c.Stored, c.Locale), c.Picked) << c.Stored << " " << c.Locale;
  // With nothing installed there is no language to pick, and the result is empty.
  EXPECT_EQ(PickLanguage({}, "en_US", "en_US"), "");

  // LC_ALL goes before LC_MESSAGES, and that before LANG. An empty value counts as not set, so the
  // first row falls through to LANG. The value C does end the search, but names no language.
  // Encoding and modifier are cut off: de_AT.UTF-8@euro gives de_AT.
  const struct {
    std::optional<std::string> All, Messages, Lang;
    const char* Language;
  } locales[] = {
      {std::nullopt, "", "de_AT.UTF-8@euro", "de_AT"},
      {"C", std::nullopt, "de_AT.UTF-8", ""},
      {std::nullopt, "en_GB.UTF-8", "de_AT.UTF-8", "en_GB"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& l : locales) {
    // All three are put in place for every row, so the locale of the machine running the test has
    // no say.
    TScopedEnv all("LC_ALL", l.All), messages("LC_MESSAGES", l.Messages), lang("LANG", l.Lang);
    EXPECT_EQ(LocaleLanguage(), l.Language);
  }
}

TEST(SpellingWords, DictionariesFoundByTheirFilePairs) {
  TTempDir a, b;
  // Only xx_A is a full pair here. xx_B has no .dic file and hyph_xx has no .aff file, so neither
  // may be found.
  for (const char* name : {"xx_A.aff", "xx_A.dic", "xx_B.aff", "hyph_xx.dic"}) std::ofstream(a.Path() + "/" + name) << "";
  // xx_A comes a second time, to see which folder wins, and xx_C is new.
  for (const char* name : {"xx_A.aff", "xx_A.dic", "xx_C.aff", "xx_C.dic"}) std::ofstream(b.Path() + "/" + name) << "";
  // A folder that does not exist is passed over, and the one after it is still searched.
  const auto found = FindDictionaries({a.Path(), "/no/such/folder", b.Path()});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Language, "xx_A");
  EXPECT_EQ(found[0].DicFile, a.Path() + "/xx_A.dic") << "the earlier folder wins";
  EXPECT_EQ(found[1].Language, "xx_C");
}

class Spelling : public ::testing::Test {
protected:
  void SetUp() override {
    // Words added by an earlier test would otherwise be accepted in this one.
    std::filesystem::remove(TComposerSpelling::WordListPath());
    Open({kSystemFolder});
  }
  void TearDown() override {
    // The window goes first, then the folders are set back, because that setting outlives the
    // fixture and would reach the next test.
    form.reset();
    SetDictionaryFolders(DefaultDictionaryFolders());
  }
  // The window shown, and its dictionary read as before a send unless told not to.
  void Open(std::vector<std::string> folders, bool readDictionary = true) {
    // The old window is gone before the folders change, and the new one is built after, so no
    // window sees a change of folders while it lives.
    form.reset();
    SetDictionaryFolders(std::move(folders));
    form.emplace();
    form->show();
    if (readDictionary) Spell().FinishLoading();
  }
  void WaitForDictionary() {
    ASSERT_TRUE(WaitForSignal(&Spell(), &TComposerSpelling::DictionaryLoaded, kLoadLimitMs));
  }
  // A dictionary of the test's own that knows a few words.
  std::string SmallDictionary() {
    // The first line of a .dic file gives the number of words. Each stream is a temporary that
    // closes at the end of its statement, so both files are complete when the path is returned.
    std::ofstream(Extra.Path() + "/xx_TEST.aff") << "SET UTF-8\n";
    std::ofstream(Extra.Path() + "/xx_TEST.dic") << "3\nhallo\nschoen\nZorbly\n";
    return Extra.Path();
  }
  TMemo* Body() { return Controls(form).BodyMemo; }
  TComposerSpelling& Spell() { return *Controls(form).Spelling; }
  // The body's context menu over the character at a position.
  std::unique_ptr<QMenu> MenuAt(int position) {
    // The position is turned into a point through the cursor's rectangle, because the menu is
    // asked for by place, as with a right click. The caller owns the menu and has to let it go
    // before the window.
    QTextCursor c(Body()->document());
    c.setPosition(position);
    return std::unique_ptr<QMenu>(Spell().CreateBodyMenu(Body()->cursorRect(c).center()));
  }
  // The menu's entries before its first separator.
  static std::vector<QString> Head(const QMenu& menu) {
    // Spelling entries stand at the top and a separator ends them, so the usual edit entries are
    // left out.
    std::vector<QString> texts;
    for (QAction* a : menu.actions()) {
      if (a->isSeparator()) break;
      texts.push_back(a->text());
    }
    return texts;
  }
  static QAction* Find(const QMenu& menu, const QString& text) {
    // Gives null when there is no such entry; tests also use that to show that one is missing.
    for (QAction* a : menu.actions())
      if (a->text() == text) return a;
    return nullptr;
  }

  // Fixes the locale before any window is built, so en_US is the default choice on any machine.
  TScopedEnv Locale{"LC_ALL", std::string("en_US.UTF-8")};
  TTempDir Extra;
  TTempStore store;
  TScriptedDialogs dialogs;
  // Declared last and so destroyed first, while the store, the dialogs and the folders it may use
  // are still there.
  std::optional<TComposerWindow> form;
};

TEST_F(Spelling, BodyUnderlinesSkipQuotesAddressesAndTheSignature) {
  // Without the en_US dictionary nothing below would mean anything, so the test stops here.
  ASSERT_EQ(Spell().Language(), "en_US");
  EXPECT_EQ(Underlined(Body()), std::vector<QString>{}) << "the placeholder is spelt right";
  Body()->SetText(
      "This is a tset of teh body.\r\n"
      "> a quoted mistaek\r\n"
      "Write to ann@exampel.org or see http://exampel.org/pathh, version2.\r\n"
      "-- \r\n"
      "Ann, sig mistaek");
  // Left out are the quoted line, the two addresses, version2 for its digit, and everything after
  // the "-- " line. The word mistaek occurs twice and is not marked either time.
  EXPECT_EQ(Underlined(Body()), Words({"tset", "teh"}));

  // Breaking the delimiter brings the signature's lines back into the check,
  // mending it takes them out again.
  QTextCursor c(Body()->document()->findBlockByNumber(3));
  c.movePosition(QTextCursor::EndOfBlock);
  // "-- x" is no longer a delimiter, so the line below it is checked again although it was not
  // edited itself. Only one mistaek appears, since the quoted one stays out.
  c.insertText(QStringLiteral("x"));
  EXPECT_EQ(Underlined(Body()), Words({"tset", "teh", "mistaek"}));
  c.deletePreviousChar();
  EXPECT_EQ(Underlined(Body()), Words({"tset", "teh"}));

  // Mending a word in its line takes its underline away.
  QTextCursor w(Body()->document());
  // "This is a " takes ten characters, so tset covers positions 10 up to 14.
  w.setPosition(10);
  w.setPosition(14, QTextCursor::KeepAnchor);
  ASSERT_EQ(w.selectedText(), "tset");
  // Inserting over a selection replaces it, and the changed line is checked again.
  w.insertText(QStringLiteral("test"));
  EXPECT_EQ(Underlined(Body()), Words({"teh"}));
}

TEST_F(Spelling, SubjectUnderlinesFollowItsText) {
  Controls(form).SubjEdit->SetText("A tset of teh subject");
  // Start and length of each word: tset begins at 2 and has four letters, teh begins at 10 and has
  // three.
  EXPECT_EQ(Spell().SubjectSpelling()->Misspelt(), (std::vector<TWordSpan>{{2, 4}, {10, 3}}));
  EXPECT_EQ(Spell().SubjectMisspellings(), (std::vector<std::string>{"tset", "teh"}));
  // This goes through Qt's own setter rather than SetText, and the marks have to follow either
  // way.
  Controls(form).SubjEdit->setText(QStringLiteral("A test of the subject"));
  EXPECT_TRUE(Spell().SubjectMisspellings().empty());
}

TEST_F(Spelling, MenuOffersSuggestionsThatReplaceTheWord) {
  Body()->SetText("one tset here");
  // Cleared here, so that the modified state checked below can only come from the replaced word.
  form->SetModified(false);
  // Position 5 lies inside tset, which covers 4 to 7.
  const auto menu = MenuAt(5);
  const std::vector<QString> head = Head(*menu);
  ASSERT_GE(head.size(), 2u);
  // Up to five suggestions and the entry that adds the word make six.
  EXPECT_LE(head.size(), 6u) << "five suggestions at most";
  EXPECT_EQ(head.back(), TComposerSpelling::kAddToDictionary);
  // Leaves off the last entry, which adds the word and is no suggestion.
  const std::vector<QString> suggestions(head.begin(), head.end() - 1);
  ASSERT_NE(std::find(suggestions.begin(), suggestions.end(), "test"), suggestions.end());
  ASSERT_NE(Find(*menu, TComposerSpelling::kLanguageMenu), nullptr);
  EXPECT_NE(Find(*menu, QStringLiteral("&Copy\tCtrl+C")), nullptr) << "the edit entries stay";

  Find(*menu, "test")->trigger();
  EXPECT_EQ(Body()->Text(), "one test here");
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(Underlined(Body()), std::vector<QString>{});

  // Over a correct word the menu has no spelling entries but the language.
  const auto plain = MenuAt(1);
  EXPECT_EQ(Head(*plain), std::vector<QString>{TComposerSpelling::kLanguageMenu});
}

TEST_F(Spelling, AddedWordsStayAccepted) {
  Body()->SetText("Zorbly wrote\r\nand Zorbly again");
  Controls(form).SubjEdit->SetText("Zorbly");
  ASSERT_EQ(Underlined(Body()), Words({"Zorbly", "Zorbly"}));
  form->SetModified(false);
  // The menu is a temporary that lives to the end of this statement, so its action still exists
  // when it is triggered.
  Find(*MenuAt(2), TComposerSpelling::kAddToDictionary)->trigger();
  EXPECT_EQ(Underlined(Body()), std::vector<QString>{});
  EXPECT_FALSE(form->Modified()) << "an added word is no edit";
  EXPECT_TRUE(Spell().SubjectMisspellings().empty());
  // The list is on disk as soon as the word is added, one word to a line, without waiting for the
  // window to close.
  EXPECT_EQ(FileText(TComposerSpelling::WordListPath()), "Zorbly\n");
  EXPECT_EQ(TComposerSpelling::WordListPath(), XdgDataHome() + "/Pellomar/personal-words.txt");

  // The next start reads the list.
  Open({kSystemFolder});
  // Only the capitalized form was added, so the one in small letters is still marked.
  Body()->SetText("Zorbly zorbly");
  EXPECT_EQ(Underlined(Body()), Words({"zorbly"})) << "a word is taken as it was added";
}

TEST_F(Spelling, LanguageChosenInTheMenuIsRemembered) {
  Open({SmallDictionary(), kSystemFolder});
  ASSERT_EQ(Spell().Dictionaries().size(), 2u);
  EXPECT_EQ(Spell().Language(), "en_US") << "the locale's";
  Body()->SetText("hallo schoen, one world");
  EXPECT_EQ(Underlined(Body()), Words({"hallo", "schoen"}));

  {
    // The menu is the body's child until it goes.
    const auto menu = MenuAt(1);
    // The languages are in a submenu, and the one in use carries the check mark, shown as a star
    // in the names collected here.
    QMenu* languages = Find(*menu, TComposerSpelling::kLanguageMenu)->menu();
    ASSERT_NE(languages, nullptr);
    std::vector<QString> names;
    for (QAction* a : languages->actions()) names.push_back(a->text() + (a->isChecked() ? "*" : ""));
    // The order goes by language name. The folder with xx_TEST was given first, yet en_US is
    // listed before it.
    EXPECT_EQ(names, Words({"en_US*", "xx_TEST"}));
    languages->actions().at(1)->trigger();
  }
  // The choice starts a load that ends later, so the marks can be compared only after the signal.
  WaitForDictionary();

  EXPECT_EQ(Spell().Language(), "xx_TEST");
  // The small dictionary knows hallo and schoen but no English, so the marks change sides although
  // the text was not touched.
  EXPECT_EQ(Underlined(Body()), Words({"one", "world"}));
  EXPECT_EQ(AppIni().ReadString("Spelling", "Language", ""), "xx_TEST");
  // The locale still says en_US and both dictionaries are there, so xx_TEST can only come from the
  // stored choice.
  Open({Extra.Path(), kSystemFolder});
  EXPECT_EQ(Spell().Language(), "xx_TEST");
}

TEST_F(Spelling, WindowComesFirstThenTheDictionary) {
  // A dictionary no earlier test read, so it is really read from its files.
  Open({SmallDictionary()}, false);
  ASSERT_TRUE(form->isVisible());
  // The window is already visible at this point, so showing it did not wait for the files.
  EXPECT_FALSE(Spell().Speller().Ready());
  Body()->SetText("hallo world");
  Controls(form).SubjEdit->SetText("schoen subject");
  // Until a dictionary is there, nothing counts as misspelt. Marking all words instead would flash
  // underlines at the user.
  EXPECT_EQ(Underlined(Body()), std::vector<QString>{});
  EXPECT_TRUE(Spell().SubjectMisspellings().empty());
  {
    // Position 7 is in world, the word that turns out to be unknown once the dictionary is read.
    const auto menu = MenuAt(7);
    const std::vector<QString> head = Head(*menu);
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(head.front(), TComposerSpelling::kLoading);
    // The entry is only a notice and cannot be chosen.
    EXPECT_FALSE(menu->actions().front()->isEnabled());
  }
  form->SetModified(false);

  WaitForDictionary();
  EXPECT_EQ(Spell().Language(), "xx_TEST");
  EXPECT_EQ(Underlined(Body()), Words({"world"}));
  EXPECT_FALSE(form->Modified()) << "new underlines are no edit";
  EXPECT_EQ(Spell().SubjectMisspellings(), std::vector<std::string>{"subject"});
  // The same place now offers to add the word, so the menu is built from the state at the time it
  // is opened.
  EXPECT_EQ(Head(*MenuAt(7)).back(), TComposerSpelling::kAddToDictionary);
}

// A fresh window reads no dictionary; the first text in a checked field does,
// and is checked once it is read.
TEST_F(Spelling, DictionaryIsReadOnceAFieldHoldsText) {
  // An empty Act stands for the case where the text comes from a file named in Params and no key
  // is pressed. The marks are what each field must show once the dictionary is read.
  const struct {
    const char* Name;
    std::function<void(TComposerWindow&)> Act;
    std::vector<QString> BodyMarks;
    std::vector<std::string> SubjectMarks;
  } cases[] = {
      {"a key in the body",
       [](TComposerWindow& f) {
         // The letter w is not in the small dictionary, so a single key is enough both to start
         // the reading and to leave a mark.
         QTest::keyClicks(Controls(f).BodyMemo, "w");
       },
       Words({"w"}), {}},
      {"a key in the subject",
       [](TComposerWindow& f) {
         QTest::keyClicks(Controls(f).SubjEdit, "w");
       },
       {}, {"w"}},
      {"a message file given to the program", {}, Words({"wrld"}), {"wrld"}},
  };
  const std::string message = Extra.Path() + "/m.PMR";
  TMessageTexts texts;
  texts.Subject = "wrld";
  texts.Body = "hallo wrld";
  // The temporary stream closes the file at the end of this statement, before a window opens it.
  std::ofstream(message, std::ios::binary) << EncodeMessageFile(texts, true);
  const std::string folder = SmallDictionary();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    form.reset();
    SetDictionaryFolders({folder});
    form.emplace();
    // The parameters have to be there before show(), since the test makes no call of its own to
    // open the file.
    if (!c.Act) form->Params = {message};
    form->show();
    QCoreApplication::processEvents();
    if (c.Act) {
      // Placeholders, empty fields and the fields never checked are no text to check.
      form->ResetPlaceholders();
      Controls(form).SubjEdit->SetText("");
      Body()->SetText("");
      QTest::keyClicks(Controls(form).FromCombo->lineEdit(), "ann@exampel.org");
      Controls(form).OrgEdit->SetText("Exampel Orgg");
      QCoreApplication::processEvents();
      // All of the above must not have started anything, or the step that follows would prove
      // nothing.
      ASSERT_FALSE(Spell().Started());
      EXPECT_FALSE(Spell().Loading());
      c.Act(*form);
    }
    // Lets queued work run, so the start need not happen within the key press itself.
    QCoreApplication::processEvents();
    ASSERT_TRUE(Spell().Started());
    // A dictionary read in an earlier pass can be handed back at once. Waiting for its signal
    // after that could run into the time limit, so the wait is made only when the speller is not
    // ready.
    if (!Spell().Speller().Ready()) WaitForDictionary();
    EXPECT_EQ(Spell().Language(), "xx_TEST");
    EXPECT_EQ(Underlined(Body()), c.BodyMarks);
    EXPECT_EQ(Spell().SubjectMisspellings(), c.SubjectMarks);
  }
}

// A system without Hunspell's library, or with another in its place, spells
// as one whose dictionary cannot be read.
TEST_F(Spelling, MissingLibraryIsADictionaryNotLoaded) {
  // A dictionary of its own each time: one read before would be handed back.
  std::vector<std::unique_ptr<TTempDir>> folders;
  // Opens a window on a dictionary that no earlier pass has used. The folders are held through
  // pointers, so the path taken here stays valid when the vector grows, and the files stay until
  // the test ends.
  const auto openFresh = [&] {
    const std::string& f = folders.emplace_back(std::make_unique<TTempDir>())->Path();
    std::ofstream(f + "/xx_LIB.aff") << "SET UTF-8\n";
    std::ofstream(f + "/xx_LIB.dic") << "1\nhallo\n";
    Open({f}, false);
    Body()->SetText("hallo wrld");
    // The signal also comes when the load fails. The two passes below rely on that and look for
    // the missing dictionary only afterwards.
    ASSERT_TRUE(WaitForSignal(&Spell(), &TComposerSpelling::DictionaryLoaded, kLoadLimitMs));
  };
  // The first name belongs to no library, so opening it fails. The second opens well but has none
  // of Hunspell's functions, so finding a library is not enough.
  for (const char* library : {"libhunspell-0.0-pellomar-none.so.0", "libc.so.6"}) {
    SCOPED_TRACE(library);
    SetSpellingLibrary(library);
    openFresh();
    EXPECT_FALSE(Spell().Speller().Ready());
    EXPECT_EQ(Underlined(Body()), std::vector<QString>{});
    // The menu says that the dictionary was not loaded and still lets the user choose another
    // language.
    EXPECT_EQ(Head(*MenuAt(7)), (std::vector<QString>{TComposerSpelling::kNotLoaded, TComposerSpelling::kLanguageMenu}));
  }
  // Puts the real name back, for the check that follows and for the tests that run later in this
  // process.
  SetSpellingLibrary(THunspellLibrary::kSoname);
  openFresh();
  EXPECT_EQ(Underlined(Body()), Words({"wrld"})) << "the library named again is opened";
}

TEST_F(Spelling, SendBeforeTheDictionaryIsReadStillChecksTheSubject) {
  // SetUp has already shown a window and read its dictionary, so a new one takes its place.
  form.reset();
  form.emplace();  // never shown, so nothing was started
  dialogs.Questions.clear();  // the account question of the window shown before
  Controls(form).SubjEdit->SetText("A tset");
  // Nothing is marked yet, which makes sure that the question below comes from reading the
  // dictionary during the check.
  EXPECT_TRUE(Spell().SubjectMisspellings().empty());
  dialogs.Push(TModalResult::No);
  // Confirm has to read the dictionary itself before it looks at the subject. The answer No to its
  // question makes it return false, and the message is not sent.
  EXPECT_FALSE(TSendChecks(*form).Confirm());
  ASSERT_EQ(dialogs.Questions.size(), 1u);
  EXPECT_NE(dialogs.Questions[0].Text.find("spelling mistake: tset"), std::string::npos) << dialogs.Questions[0].Text;
}

TEST(DictionaryLoader, OnlyTheLastAskedForIsHandedBack) {
  TTempDir dir;
  // Writes a dictionary with one word under the given name and returns its description, so each
  // run can be told apart by language.
  const auto make = [&](const std::string& language) {
    std::ofstream(dir.Path() + "/" + language + ".aff") << "SET UTF-8\n";
    std::ofstream(dir.Path() + "/" + language + ".dic") << "1\nword\n";
    return TDictionary{language, dir.Path() + "/" + language + ".aff", dir.Path() + "/" + language + ".dic"};
  };
  const TDictionary one = make("xx_ONE"), two = make("xx_TWO");
  TDictionaryLoader loader;
  std::vector<std::string> got;
  QObject::connect(&loader, &TDictionaryLoader::Loaded, [&](TDictionaryHandle d) {
    // The handle goes into a speller, which shows what arrived: a language when it can be used, or
    // "(none)" when the load failed.
    TSpeller s;
    s.Use(std::move(d));
    got.push_back(s.Ready() ? s.Language() : "(none)");
  });
  loader.Start(one);
  // Starting again while the first may still be running replaces the request, so only the result
  // for two may be handed out.
  loader.Start(two);
  loader.Wait();
  EXPECT_FALSE(loader.Busy());
  // Delivers any notices the runs have left in the queue. Without this step a late result for
  // xx_ONE would go unseen and the test would pass wrongly.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(got, std::vector<std::string>{"xx_TWO"}) << "the notices of the runs already collected are dropped";

  got.clear();
  // Neither file exists. The loader still reports, with a handle that gives no usable speller, so
  // whoever waits for it is not left waiting.
  loader.Start({"xx_GONE", dir.Path() + "/none.aff", dir.Path() + "/none.dic"});
  ASSERT_TRUE(WaitForSignal(&loader, &TDictionaryLoader::Loaded, kLoadLimitMs));
  EXPECT_EQ(got, std::vector<std::string>{"(none)"});

  // A loader that goes while it reads takes its thread with it.
  TDictionaryLoader gone;
  // Declared last, this loader is destroyed first, right after its start, while the folder with
  // its files is still there.
  gone.Start(make("xx_THREE"));
}

TEST_F(Spelling, WithoutDictionaryNothingIsMarkedAndTheMenuSaysSo) {
  TTempDir empty;
  // The folder exists but is empty, which is a different state from a dictionary that is there and
  // fails to load.
  Open({empty.Path()});
  Controls(form).SubjEdit->SetText("teh subjcet");
  Body()->SetText("teh tset");
  EXPECT_EQ(Spell().Language(), "");
  EXPECT_EQ(Underlined(Body()), std::vector<QString>{});
  EXPECT_TRUE(Spell().SubjectMisspellings().empty());
  const auto menu = MenuAt(1);
  ASSERT_EQ(Head(*menu), std::vector<QString>{TComposerSpelling::kNoDictionary});
  // Like the notice shown during loading, this entry only informs and cannot be chosen.
  EXPECT_FALSE(menu->actions().front()->isEnabled());
  // With no dictionaries there is nothing to choose from, so the language menu is left out, unlike
  // after a failed load.
  EXPECT_EQ(Find(*menu, TComposerSpelling::kLanguageMenu), nullptr);
}

}  // namespace
