#pragma once
#include <QChar>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

// Makes shortcuts written with the letters of one chosen keyboard layout work
// whatever layout the user types with: Alt shortcuts of every window of the
// thread, and the menu mnemonics of the owner form's pop-up menus, are matched
// by physical key. The chosen layout is process-wide: the last load decides.
class TLayoutShortcuts : public QObject {
  Q_OBJECT
public:
  static constexpr uint16_t DefaultLangId = 1033;

  // owner must be a form (a top-level widget); anything else fails with
  // EInvalidCast. storedLangId is the value the form's layout gives the
  // component; it is applied as while loading, then Loaded runs.
  explicit TLayoutShortcuts(QObject* owner, uint16_t storedLangId = DefaultLangId);
  ~TLayoutShortcuts() override;
  TLayoutShortcuts(const TLayoutShortcuts&) = delete;
  TLayoutShortcuts& operator=(const TLayoutShortcuts&) = delete;

  uint16_t LangId() const { return FLangId; }
  void SetLangId(uint16_t value);
  // English name of the language, or "No locale found".
  std::string LangName() const;

  QWidget* FormWindow() const;

private:
  void Loaded();

  uint16_t FLangId = DefaultLangId;
  bool FLoading = false;
  QPointer<QWidget> FFormWindow;
};

// Chooses the keyboard layout of the language; it is compiled when first
// needed. A language without a known layout, or a layout that cannot be
// compiled, leaves no chosen layout: translation is off until a later load
// succeeds.
void LoadChosenLayout(uint16_t langId);
uint16_t ChosenLangId();
bool ChosenLayoutLoaded();

int TvAltInstanceCount();
// The application event filter while instances live, else null.
QObject* AltHook();

// The layout name of a language (1033 gives "us"), or null when unknown.
const char* KeyboardLayoutName(uint16_t langId);

// The one printable character the physical key (native scan code, the xkb
// keycode) gives in the chosen layout with that Shift and Caps Lock state.
std::optional<QChar> ChosenLayoutChar(quint32 nativeScanCode, bool shift, bool capsLock);
// The physical key that types ch in the chosen layout, any shift level.
std::optional<quint32> ChosenLayoutKey(QChar ch);

// The character after the first single "&"; "&&" stands for a literal "&".
std::optional<QChar> MenuMnemonic(const QString& text);

// The first item, in position order, whose mnemonic sits on the same physical
// key in the chosen layout as the typed character. nativeScanCode 0: the key is
// taken from the chosen layout for the typed character.
QAction* MenuCharMatch(const QMenu* menu, QChar typed, quint32 nativeScanCode);
// Carries out the item found for a key typed into an open menu when the menu's
// own mnemonics give none; true when it did.
bool MenuChar(QMenu* menu, const QKeyEvent& event);
