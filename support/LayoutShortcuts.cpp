#include "support/LayoutShortcuts.h"

#include <xkbcommon/xkbcommon.h>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/core/Exceptions.h"
#include "support/QtText.h"
#include "support/core/Texts.h"

namespace {

struct TLanguage {
  uint16_t Id;
  const char* Locale;  // for the language's English name
  const char* Layout;  // xkb layout of the language's default keyboard
};

// The languages whose keyboard layout is known.
constexpr TLanguage Languages[] = {
    {1025, "ar_SA", "ara"}, {1026, "bg_BG", "bg"}, {1029, "cs_CZ", "cz"}, {1030, "da_DK", "dk"},
    {1031, "de_DE", "de"},  {1032, "el_GR", "gr"}, {1033, "en_US", "us"}, {1035, "fi_FI", "fi"},
    {1036, "fr_FR", "fr"},  {1037, "he_IL", "il"}, {1038, "hu_HU", "hu"}, {1040, "it_IT", "it"},
    {1041, "ja_JP", "jp"},  {1042, "ko_KR", "kr"}, {1043, "nl_NL", "nl"}, {1044, "nb_NO", "no"},
    {1045, "pl_PL", "pl"},  {1046, "pt_BR", "br"}, {1048, "ro_RO", "ro"}, {1049, "ru_RU", "ru"},
    {1050, "hr_HR", "hr"},  {1051, "sk_SK", "sk"}, {1053, "sv_SE", "se"}, {1054, "th_TH", "th"},
    {1055, "tr_TR", "tr"},  {1058, "uk_UA", "ua"}, {1059, "be_BY", "by"}, {1060, "sl_SI", "si"},
    {1061, "et_EE", "ee"},  {1062, "lv_LV", "lv"}, {1063, "lt_LT", "lt"}, {1087, "kk_KZ", "kz"},
    {2057, "en_GB", "gb"},  {2070, "pt_PT", "pt"}, {3082, "es_ES", "es"},
};

const TLanguage* FindLanguage(uint16_t id) {
  for (const auto& l : Languages)
    if (l.Id == id) return &l;
  return nullptr;
}

struct TXkbFree {
  void operator()(xkb_context* p) const { xkb_context_unref(p); }
  void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
  void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// A compiled keymap and a state used only to look keys up.
struct TLayout {
  std::unique_ptr<xkb_keymap, TXkbFree> Keymap;
  std::unique_ptr<xkb_state, TXkbFree> State;
  xkb_mod_mask_t ShiftMask = 0;
  xkb_mod_mask_t LockMask = 0;
};

std::unique_ptr<TLayout> CompileLayout(const char* layout) {
  // Ignore the XKB_DEFAULT_* settings: the layout alone decides.
  std::unique_ptr<xkb_context, TXkbFree> ctx(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!ctx) return nullptr;
  const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
  auto result = std::make_unique<TLayout>();
  result->Keymap.reset(xkb_keymap_new_from_names(ctx.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!result->Keymap) return nullptr;
  result->State.reset(xkb_state_new(result->Keymap.get()));
  if (!result->State) return nullptr;
  auto mask = [&](const char* name) -> xkb_mod_mask_t {
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(result->Keymap.get(), name);
    return i == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t{1} << i;
  };
  result->ShiftMask = mask(XKB_MOD_NAME_SHIFT);
  result->LockMask = mask(XKB_MOD_NAME_CAPS);
  return result;
}

class TAltCharHook;

// Process-wide, user-interface thread only.
// Compiled when first needed: a keymap costs milliseconds that a start need not pay.
std::unique_ptr<TLayout> ChosenLayout;
bool ChosenLayoutPending = false;
uint16_t ChosenLang = TLayoutShortcuts::DefaultLangId;
int InstanceCount = 0;
std::vector<TLayoutShortcuts*> Instances;
std::unique_ptr<TAltCharHook> HookHandle;

// X11 and Wayland both report Caps Lock as the second modifier bit.
constexpr quint32 NativeLockMask = 0x2;

bool IsKeyEvent(QEvent::Type t) { return t == QEvent::KeyPress || t == QEvent::ShortcutOverride; }

// The form whose pop-up menu this is: the window of the first ancestor that
// is not itself a menu.
QWidget* MenuOwnerForm(const QMenu* menu) {
  QWidget* w = menu->parentWidget();
  while (w && qobject_cast<QMenu*>(w)) w = w->parentWidget();
  return w ? w->window() : nullptr;
}

bool OwnedByInstance(const QMenu* menu) {
  QWidget* form = MenuOwnerForm(menu);
  return form && std::any_of(Instances.begin(), Instances.end(),
                             [form](const TLayoutShortcuts* t) { return t->FormWindow() == form; });
}

// Sees every event of the application. An Alt key press is handed on as the
// key the chosen layout gives for the same physical key. Qt matches shortcuts
// on the key code of a key press, so the replacement event carries the chosen
// layout's key and character and no native codes, which would let the
// Qt's key mapper read the active layout again.
class TAltCharHook : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event == FProbe) {
      // A shortcut trial reached delivery: no shortcut took it.
      FProbeDelivered = true;
      return true;
    }
    if (InstanceCount <= 0 || !IsKeyEvent(event->type()) || !watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & Qt::AltModifier) {
      if (Translate(watched, key)) return true;
    }
    if (event->type() == QEvent::KeyPress) {
      auto* menu = qobject_cast<QMenu*>(watched);
      if (menu && OwnedByInstance(menu) && MenuChar(menu, *key)) return true;
    }
    return false;
  }

private:
  bool Translate(QObject* watched, QKeyEvent* key) {
    if (key->nativeScanCode() == 0) return false;
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    const auto ch = ChosenLayoutChar(key->nativeScanCode(), shift, key->nativeModifiers() & NativeLockMask);
    if (!ch) return false;
    if (key->type() == QEvent::ShortcutOverride) {
      // Keep Qt from matching the active layout's key; the key
      // press that follows is matched with the chosen layout's one.
      key->accept();
      return true;
    }
    const int qtKey = ch->toUpper().unicode();
    const QString text(*ch);
    QPointer<QObject> target(watched);
    // A mnemonic matches the letter whatever its case: with Shift held, an
    // Alt+Shift shortcut goes first, then the plain Alt one.
    if (shift) {
      if (TryShortcut(target, key, qtKey, key->modifiers(), text)) return true;
      if (TryShortcut(target, key, qtKey, key->modifiers() & ~Qt::ShiftModifier, text)) return true;
      if (!target) return true;
    }
    QKeyEvent translated(QEvent::KeyPress, qtKey, key->modifiers(), 0, 0, key->nativeModifiers(), text,
                         key->isAutoRepeat(), key->count());
    translated.setTimestamp(key->timestamp());
    QCoreApplication::sendEvent(target, &translated);
    key->setAccepted(translated.isAccepted());
    return true;
  }

  // Sending a key press runs Qt's shortcut matching first; a press that gets
  // past it is stopped here before any widget sees it.
  bool TryShortcut(QPointer<QObject>& target, const QKeyEvent* original, int qtKey, Qt::KeyboardModifiers mods,
                   const QString& text) {
    if (!target) return false;
    QKeyEvent probe(QEvent::KeyPress, qtKey, mods, 0, 0, original->nativeModifiers(), text,
                    original->isAutoRepeat(), original->count());
    probe.setTimestamp(original->timestamp());
    QEvent* outerProbe = FProbe;
    const bool outerDelivered = FProbeDelivered;
    FProbe = &probe;
    FProbeDelivered = false;
    QCoreApplication::sendEvent(target, &probe);
    const bool matched = !FProbeDelivered;
    FProbe = outerProbe;
    FProbeDelivered = outerDelivered;
    return matched;
  }

  QEvent* FProbe = nullptr;
  bool FProbeDelivered = false;
};

void InstallAltHook() {
  if (!QCoreApplication::instance()) return;  // no application: nothing to filter
  HookHandle = std::make_unique<TAltCharHook>();
  QCoreApplication::instance()->installEventFilter(HookHandle.get());
}

void RemoveAltHook() {
  if (!HookHandle) return;
  if (!QCoreApplication::instance()) {
    HookHandle.reset();
    return;
  }
  QCoreApplication::instance()->removeEventFilter(HookHandle.get());
  // The last instance may go from a shortcut that the hook itself is running.
  HookHandle.release()->deleteLater();
}

QWidget* AsForm(QObject* owner) {
  auto* w = qobject_cast<QWidget*>(owner);
  if (!w || !w->isWindow()) throw EInvalidCast();
  return w;
}

}  // namespace

TLayoutShortcuts::TLayoutShortcuts(QObject* owner, uint16_t storedLangId) : QObject(owner), FFormWindow(AsForm(owner)) {
  ++InstanceCount;
  if (InstanceCount == 1) InstallAltHook();
  Instances.push_back(this);
  FLoading = true;
  SetLangId(storedLangId);
  FLoading = false;
  Loaded();
}

TLayoutShortcuts::~TLayoutShortcuts() {
  std::erase(Instances, this);
  --InstanceCount;
  if (InstanceCount == 0) RemoveAltHook();
}

QWidget* TLayoutShortcuts::FormWindow() const { return FFormWindow.data(); }

void TLayoutShortcuts::Loaded() {
  if (!ChosenLayoutPending && !ChosenLayout) LoadChosenLayout(ChosenLang);
}

void TLayoutShortcuts::SetLangId(uint16_t value) {
  if (value == FLangId) return;
  FLangId = value;
  // While the form's layout is read, only a sole instance decides the layout.
  if (!FLoading || InstanceCount == 1) LoadChosenLayout(value);
}

std::string TLayoutShortcuts::LangName() const {
  const TLanguage* l = FindLanguage(FLangId);
  if (!l) return TrText("LayoutShortcuts", "No locale found");
  return FromQ(QLocale::languageToString(QLocale(QString::fromLatin1(l->Locale)).language()));
}

void LoadChosenLayout(uint16_t langId) {
  ChosenLang = langId;
  ChosenLayout.reset();
  ChosenLayoutPending = true;
}

namespace {
const TLayout* Layout() {
  if (ChosenLayoutPending) {
    ChosenLayoutPending = false;
    const char* layout = KeyboardLayoutName(ChosenLang);
    ChosenLayout = layout ? CompileLayout(layout) : nullptr;
  }
  return ChosenLayout.get();
}
}  // namespace

uint16_t ChosenLangId() { return ChosenLang; }
bool ChosenLayoutLoaded() { return Layout() != nullptr; }
int TvAltInstanceCount() { return InstanceCount; }
QObject* AltHook() { return HookHandle.get(); }

const char* KeyboardLayoutName(uint16_t langId) {
  const TLanguage* l = FindLanguage(langId);
  return l ? l->Layout : nullptr;
}

std::optional<QChar> ChosenLayoutChar(quint32 nativeScanCode, bool shift, bool capsLock) {
  const TLayout* chosen = Layout();
  if (!chosen) return std::nullopt;
  xkb_state* state = chosen->State.get();
  xkb_state_update_mask(state, shift ? chosen->ShiftMask : 0, 0, capsLock ? chosen->LockMask : 0, 0,
                        0, 0);
  char utf8[16];
  const int n = xkb_state_key_get_utf8(state, nativeScanCode, utf8, sizeof utf8);
  if (n <= 0 || n >= static_cast<int>(sizeof utf8)) return std::nullopt;
  const QString s = QString::fromUtf8(utf8, n);
  // Control characters (Enter, Tab, Escape) are keys, not shortcut letters.
  if (s.size() != 1 || !s[0].isPrint()) return std::nullopt;
  return s[0];
}

std::optional<quint32> ChosenLayoutKey(QChar ch) {
  const TLayout* chosen = Layout();
  if (!chosen) return std::nullopt;
  xkb_keymap* keymap = chosen->Keymap.get();
  const xkb_keycode_t first = xkb_keymap_min_keycode(keymap);
  const xkb_keycode_t last = xkb_keymap_max_keycode(keymap);
  // Lower shift levels first, so a letter is found on its own key.
  for (xkb_level_index_t level = 0;; ++level) {
    bool anyKey = false;
    for (xkb_keycode_t code = first; code <= last; ++code) {
      if (level >= xkb_keymap_num_levels_for_key(keymap, code, 0)) continue;
      anyKey = true;
      const xkb_keysym_t* syms = nullptr;
      const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
      for (int i = 0; i < n; ++i)
        if (xkb_keysym_to_utf32(syms[i]) == ch.unicode()) return code;
    }
    if (!anyKey) return std::nullopt;
  }
}

std::optional<QChar> MenuMnemonic(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (i + 1 >= text.size()) return std::nullopt;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return std::nullopt;
}

namespace {

bool IsMenuItem(const QAction* a) { return a->isVisible() && !a->isSeparator() && !a->text().isEmpty(); }

}  // namespace

QAction* MenuCharMatch(const QMenu* menu, QChar typed, quint32 nativeScanCode) {
  const std::optional<quint32> key = nativeScanCode ? std::optional<quint32>(nativeScanCode) : ChosenLayoutKey(typed);
  // A character that no key types matches nothing.
  if (!key) return nullptr;
  for (QAction* a : menu->actions()) {
    if (!IsMenuItem(a)) continue;
    const auto m = MenuMnemonic(a->text());
    if (!m) continue;
    const auto mk = ChosenLayoutKey(*m);
    if (mk && *mk == *key) return a;
  }
  return nullptr;
}

bool MenuChar(QMenu* menu, const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::NoModifier && mods != Qt::AltModifier && mods != Qt::ShiftModifier) return false;
  if (event.text().size() != 1 || !event.text()[0].isPrint()) return false;
  const QChar typed = event.text()[0];
  // A character that one of the menu's own mnemonics matches is the menu's.
  for (const QAction* a : menu->actions()) {
    if (!IsMenuItem(a)) continue;
    const auto m = MenuMnemonic(a->text());
    if (m && m->toUpper() == typed.toUpper()) return false;
  }
  QAction* item = MenuCharMatch(menu, typed, event.nativeScanCode());
  if (!item) return false;
  // Carry the item out the way the menu does for Return on it.
  menu->setActiveAction(item);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(menu, &enter);
  return true;
}
