// The active layout is faked by key events that carry the character the
// Russian layout types and the native scan code (xkb keycode) of the physical
// key; the chosen layouts are compiled by xkbcommon.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "support/core/Exceptions.h"
#include "support/LayoutShortcuts.h"

namespace {

// Native scan codes of physical keys (evdev code + 8).
enum : quint32 { KeyI = 31, KeyO = 32, KeyP = 33, KeyReturn = 36, KeyS = 39, KeyG = 42, KeyGrave = 49, KeyZ = 52,
                 KeyF1 = 67 };
constexpr quint32 NativeCapsLock = 0x2;

bool WaitUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

struct TKey {
  int Key;
  QString Text;
  Qt::KeyboardModifiers Mods;
  quint32 Scan;
};

// Records the key presses that reach it.
class TRecorder : public QWidget {
public:
  using QWidget::QWidget;
  std::vector<TKey> Keys;

protected:
  void keyPressEvent(QKeyEvent* e) override {
    Keys.push_back({e->key(), e->text(), e->modifiers(), e->nativeScanCode()});
  }
};

// A form with the shortcuts a dialog of the program has.
class TTestForm : public QWidget {
public:
  TTestForm() {
    auto* box = new QVBoxLayout(this);
    Editor = new TRecorder(this);
    Editor->setFocusPolicy(Qt::StrongFocus);
    SendBtn = new QPushButton("&Send!", this);
    auto* label = new QLabel("&Groups:", this);
    GroupEdit = new QLineEdit(this);
    label->setBuddy(GroupEdit);
    Pages = new QTabWidget(this);
    Pages->addTab(new QWidget, "&Message");
    Pages->addTab(new QWidget, "&Info");
    for (QWidget* w : {static_cast<QWidget*>(Editor), static_cast<QWidget*>(SendBtn), static_cast<QWidget*>(label),
                       static_cast<QWidget*>(GroupEdit), static_cast<QWidget*>(Pages)})
      box->addWidget(w);
    QObject::connect(SendBtn, &QPushButton::clicked, [this] { ++Sent; });
  }

  void ShowActive() {
    show();
    activateWindow();
    QApplication::setActiveWindow(this);
    Editor->setFocus();
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == this && Editor->hasFocus(); }));
  }

  TRecorder* Editor;
  QPushButton* SendBtn;
  QLineEdit* GroupEdit;
  QTabWidget* Pages;
  int Sent = 0;
};

void Press(QWidget* to, const TKey& k, quint32 nativeMods = 0) {
  QKeyEvent e(QEvent::KeyPress, k.Key, k.Mods, k.Scan, 0, nativeMods, k.Text);
  QApplication::sendEvent(to, &e);
}

// Russian layout: the character of a physical key, as the key event has it.
TKey Ru(quint32 scan, char16_t ch, Qt::KeyboardModifiers mods = Qt::AltModifier) {
  return {QChar(ch).toUpper().unicode(), QString(QChar(ch)), mods, scan};
}

class LayoutShortcutsTest : public ::testing::Test {
protected:
  void SetUp() override {
    LoadChosenLayout(1033);
    ASSERT_TRUE(ChosenLayoutLoaded()) << "xkeyboard-config data missing?";
  }
};

TEST_F(LayoutShortcutsTest, AltShortcutsFireByPhysicalKey) {
  struct Case {
    const char* name;
    TKey key;
    quint32 nativeMods;
    std::function<bool(TTestForm&)> fired;
  } cases[] = {
      {"button", Ru(KeyS, u'ы'), 0, [](TTestForm& f) { return f.Sent == 1; }},
      {"button, Shift", Ru(KeyS, u'Ы', Qt::AltModifier | Qt::ShiftModifier), 0,
       [](TTestForm& f) { return f.Sent == 1; }},
      {"button, Caps Lock", Ru(KeyS, u'Ы'), NativeCapsLock, [](TTestForm& f) { return f.Sent == 1; }},
      {"button, Latin layout with Shift", {Qt::Key_S, "S", Qt::AltModifier | Qt::ShiftModifier, KeyS}, 0,
       [](TTestForm& f) { return f.Sent == 1; }},
      {"label buddy", Ru(KeyG, u'п'), 0, [](TTestForm& f) { return f.GroupEdit->hasFocus(); }},
      {"tab", Ru(KeyI, u'ш'), 0, [](TTestForm& f) { return f.Pages->currentIndex() == 1; }},
  };
  for (const auto& c : cases) {
    TTestForm form;
    TLayoutShortcuts tvAlt(&form);
    form.ShowActive();
    Press(form.Editor, c.key, c.nativeMods);
    EXPECT_TRUE(WaitUntil([&] { return c.fired(form); })) << c.name;
    EXPECT_TRUE(form.Editor->Keys.empty()) << c.name;
    EXPECT_LE(form.Sent, 1) << c.name;
  }
}

TEST_F(LayoutShortcutsTest, TranslatedKeyReachesTheWidgetWhenNoShortcutTakesIt) {
  TTestForm form;
  TLayoutShortcuts tvAlt(&form);
  form.ShowActive();
  Press(form.Editor, Ru(KeyZ, u'я'));
  ASSERT_EQ(form.Editor->Keys.size(), 1u);
  EXPECT_EQ(form.Editor->Keys[0].Key, Qt::Key_Z);
  EXPECT_EQ(form.Editor->Keys[0].Text, "z");
  EXPECT_EQ(form.Editor->Keys[0].Mods, Qt::AltModifier);
  EXPECT_EQ(form.Sent, 0);
}

TEST_F(LayoutShortcutsTest, KeysWithoutOneCharacterPassUnchanged) {
  struct Case {
    const char* name;
    uint16_t chosen;
    TKey key;
  } cases[] = {
      {"dead key of the chosen layout", 1031, Ru(KeyGrave, u'ё')},
      {"function key", 1033, {Qt::Key_F1, "", Qt::AltModifier, KeyF1}},
      {"control character", 1033, {Qt::Key_Return, "\r", Qt::AltModifier, KeyReturn}},
      {"no Alt", 1033, Ru(KeyS, u'ы', Qt::NoModifier)},
  };
  for (const auto& c : cases) {
    LoadChosenLayout(c.chosen);
    TTestForm form;
    TLayoutShortcuts tvAlt(&form);
    form.ShowActive();
    Press(form.Editor, c.key);
    ASSERT_EQ(form.Editor->Keys.size(), 1u) << c.name;
    const TKey& got = form.Editor->Keys[0];
    EXPECT_EQ(got.Key, c.key.Key) << c.name;
    EXPECT_EQ(got.Text, c.key.Text) << c.name;
    EXPECT_EQ(got.Scan, c.key.Scan) << c.name;
    EXPECT_EQ(form.Sent, 0) << c.name;
  }
}

TEST(MenuMnemonic, AmpersandRules) {
  struct Case {
    const char* text;
    std::optional<QChar> want;
  } cases[] = {
      {"&Open", QChar('O')},          {"Copy && paste", std::nullopt}, {"Menu &", std::nullopt},
      {"a&&b&c", QChar('c')},         {"&&&x", QChar('x')},            {"&&", std::nullopt},
      {"", std::nullopt},             {"Open\tCtrl+&O", QChar('O')},   {"&\u0424\u0430\u0439\u043b", QChar(u'Ф')},
  };
  for (const auto& c : cases) EXPECT_EQ(MenuMnemonic(QString::fromUtf8(c.text)), c.want) << c.text;
}

// A pop-up menu of a form, open, with its items' trigger counts.
struct TOpenMenu {
  explicit TOpenMenu(QWidget* owner, const QStringList& items) : Menu(owner) {
    for (const QString& text : items) {
      if (text == "-") {
        Menu.addSeparator();
        continue;
      }
      QAction* a = Menu.addAction(text);
      QObject::connect(a, &QAction::triggered, [this, text] { Triggered.append(text); });
    }
    Menu.popup(QPoint(10, 10));
    EXPECT_TRUE(WaitUntil([this] { return Menu.isVisible(); }));
  }
  QMenu Menu;
  QStringList Triggered;
};

TEST_F(LayoutShortcutsTest, MenuItemsMatchByPhysicalKey) {
  TTestForm form;
  TLayoutShortcuts tvAlt(&form);
  form.ShowActive();
  const QStringList items{"Copy && paste", "-", "Menu &", "&Open", "&Other"};
  {
    TOpenMenu m(&form, items);
    Press(&m.Menu, Ru(KeyO, u'щ', Qt::NoModifier));
    EXPECT_EQ(m.Triggered, QStringList{"&Open"});  // position order: the first match wins
    EXPECT_TRUE(WaitUntil([&] { return !m.Menu.isVisible(); }));
  }
  QCoreApplication::processEvents();  // the closed menu's focus change
  {
    TOpenMenu m(&form, items);
    Press(&m.Menu, Ru(KeyP, u'з', Qt::NoModifier));  // "Copy && paste" has no mnemonic
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.Triggered.isEmpty());
    EXPECT_TRUE(m.Menu.isVisible());
  }
  {
    TOpenMenu m(&form, items);
    QMenu* sub = m.Menu.addMenu("&More");
    QStringList subTriggered;
    QObject::connect(sub->addAction("&Paste"), &QAction::triggered, [&] { subTriggered.append("&Paste"); });
    sub->popup(QPoint(20, 20));
    ASSERT_TRUE(WaitUntil([&] { return sub->isVisible(); }));
    Press(sub, Ru(KeyP, u'з', Qt::NoModifier));  // a submenu belongs to the same form
    EXPECT_EQ(subTriggered, QStringList{"&Paste"});
  }
}

TEST_F(LayoutShortcutsTest, OnlyTheOwnerFormsMenusAnswer) {
  TTestForm form;
  TLayoutShortcuts tvAlt(&form);
  TTestForm other;
  TOpenMenu m(&other, {"&Open"});
  Press(&m.Menu, Ru(KeyO, u'щ', Qt::NoModifier));
  QCoreApplication::processEvents();
  EXPECT_TRUE(m.Triggered.isEmpty());
}

TEST_F(LayoutShortcutsTest, MenuMatchWithoutScanCodeUsesTheChosenLayout) {
  QMenu menu;
  menu.addAction("Menu &");
  QAction* cyrillic = menu.addAction(QString::fromUtf8("&\u0416"));  // no key of the chosen layout
  QAction* open = menu.addAction("&Open");
  EXPECT_EQ(MenuCharMatch(&menu, QChar('o'), 0), open);
  EXPECT_EQ(MenuCharMatch(&menu, QChar('O'), 0), open);
  // Neither layout key exists: that is no match.
  EXPECT_EQ(MenuCharMatch(&menu, QChar(u'щ'), 0), nullptr);
  LoadChosenLayout(1049);
  EXPECT_EQ(MenuCharMatch(&menu, QChar(u'ж'), 0), cyrillic);
}

TEST_F(LayoutShortcutsTest, TwoInstancesShareOneHook) {
  TTestForm a, b;
  auto first = std::make_unique<TLayoutShortcuts>(&a);
  QObject* hook = AltHook();
  ASSERT_NE(hook, nullptr);
  auto second = std::make_unique<TLayoutShortcuts>(&b);
  EXPECT_EQ(AltHook(), hook);
  EXPECT_EQ(TvAltInstanceCount(), 2);

  first.reset();
  EXPECT_EQ(AltHook(), hook);
  b.ShowActive();
  Press(b.Editor, Ru(KeyZ, u'я'));
  second.reset();
  EXPECT_EQ(AltHook(), nullptr);
  EXPECT_EQ(TvAltInstanceCount(), 0);
  Press(b.Editor, Ru(KeyZ, u'я'));

  ASSERT_EQ(b.Editor->Keys.size(), 2u);
  EXPECT_EQ(b.Editor->Keys[0].Key, Qt::Key_Z);    // translated while an instance lives
  EXPECT_EQ(b.Editor->Keys[1].Text, QString(u'я'));  // unchanged after the last one
}

TEST_F(LayoutShortcutsTest, OwnerMustBeAForm) {
  TTestForm form;
  for (QObject* owner : {static_cast<QObject*>(nullptr), static_cast<QObject*>(form.Editor),
                         static_cast<QObject*>(QCoreApplication::instance())})
    EXPECT_THROW(TLayoutShortcuts{owner}, EInvalidCast);
  EXPECT_EQ(TvAltInstanceCount(), 0);
  EXPECT_EQ(AltHook(), nullptr);
}

TEST_F(LayoutShortcutsTest, LangName) {
  TTestForm form;
  TLayoutShortcuts tvAlt(&form);
  EXPECT_EQ(tvAlt.LangId(), 1033);
  EXPECT_EQ(tvAlt.LangName(), "English");
  struct Case {
    uint16_t id;
    const char* name;
  } cases[] = {{1049, "Russian"}, {1031, "German"}, {0x7FFF, "No locale found"}, {0, "No locale found"}};
  for (const auto& c : cases) {
    tvAlt.SetLangId(c.id);
    EXPECT_EQ(tvAlt.LangName(), c.name) << c.id;
  }
  EXPECT_FALSE(ChosenLayoutLoaded());  // no layout for an unknown language: translation off
}

TEST_F(LayoutShortcutsTest, LangIdAtRunTimeSwitchesEveryInstance) {
  TTestForm a, b;
  TLayoutShortcuts first(&a);
  TLayoutShortcuts second(&b);
  first.SetLangId(1031);
  EXPECT_EQ(ChosenLangId(), 1031);
  EXPECT_EQ(second.LangId(), 1033);

  b.ShowActive();
  Press(b.Editor, Ru(KeyZ, u'я'));  // the German layout has Y on that key
  ASSERT_EQ(b.Editor->Keys.size(), 1u);
  EXPECT_EQ(b.Editor->Keys[0].Key, Qt::Key_Y);

  TOpenMenu m(&b, {"&Zoom", "&Yes"});
  Press(&m.Menu, Ru(KeyZ, u'я', Qt::NoModifier));
  EXPECT_EQ(m.Triggered, QStringList{"&Yes"});
}

TEST_F(LayoutShortcutsTest, StoredLangIdDecidesOnlyForTheSoleInstance) {
  TTestForm a, b, c;
  TLayoutShortcuts first(&a, 1049);
  EXPECT_EQ(ChosenLangId(), 1049);
  TLayoutShortcuts second(&b, 1031);
  EXPECT_EQ(second.LangId(), 1031);
  EXPECT_EQ(ChosenLangId(), 1049);
  TLayoutShortcuts third(&c);
  EXPECT_EQ(ChosenLangId(), 1049);
  EXPECT_TRUE(ChosenLayoutLoaded());
}

TEST_F(LayoutShortcutsTest, FailedLoadLeavesTranslationOffAndALaterInstanceRetries) {
  TTestForm a, b;
  TLayoutShortcuts first(&a);
  b.ShowActive();

  QTemporaryDir empty;
  const char* root = std::getenv("XKB_CONFIG_ROOT");
  const std::string saved = root ? root : "";
  setenv("XKB_CONFIG_ROOT", empty.path().toLocal8Bit().constData(), 1);
  first.SetLangId(1031);
  // The layout is compiled when first needed: here, while the rules are missing.
  EXPECT_FALSE(ChosenLayoutLoaded());
  if (root)
    setenv("XKB_CONFIG_ROOT", saved.c_str(), 1);
  else
    unsetenv("XKB_CONFIG_ROOT");
  Press(b.Editor, Ru(KeyZ, u'я'));

  TLayoutShortcuts second(&b);
  EXPECT_TRUE(ChosenLayoutLoaded());
  EXPECT_EQ(ChosenLangId(), 1031);
  Press(b.Editor, Ru(KeyZ, u'я'));

  ASSERT_EQ(b.Editor->Keys.size(), 2u);
  EXPECT_EQ(b.Editor->Keys[0].Text, QString(u'я'));
  EXPECT_EQ(b.Editor->Keys[1].Key, Qt::Key_Y);
}

}  // namespace
