#include "support/Controls.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVariant>

#include <cmath>
#include <limits>

#include "support/GrowingLayout.h"
#include "support/QtText.h"

namespace {
constexpr const char* kTagProperty = "Tag";

bool FromKeyboard(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// The user moved the focus to the control inside the window. Coming back to
// the window, out of a menu or with a page switch is not entering the control.
bool IsEntry(Qt::FocusReason reason) { return FromKeyboard(reason) || reason == Qt::MouseFocusReason; }

// Qt cuts single-line texts at 32767 characters; a message file holds more.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();
}  // namespace

int Tag(const QObject* object) { return object->property(kTagProperty).toInt(); }
void SetTag(QObject* object, int tag) { object->setProperty(kTagProperty, tag); }

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) { setMaxLength(kNoLengthLimit); }

std::string TEdit::Text() const { return FromQ(text()); }

void TEdit::SetText(std::string_view text) {
  setText(ToQ(text));
  setModified(false);
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!AutoSelect && FromKeyboard(event->reason())) deselect();
  if (IsEntry(event->reason())) emit entered(event->reason());
}

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit clicked();
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves on to the next control, as in every other field.
  setTabChangesFocus(true);
}

std::string TMemo::Text() const { return MemoText(this); }

void TMemo::SetText(std::string_view text) { SetMemoText(this, text); }

bool TMemo::Modified() const { return document()->isModified(); }

void TMemo::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  if (IsEntry(event->reason())) emit entered(event->reason());
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit clicked();
}

namespace {

// Qt names an editable combo box by its text on Linux, so a screen reader
// would read the placeholder as the field's name; this one keeps its own name
// (or its label's) and gives the text as its value.
class TComboBoxAccessible final : public QAccessibleWidget {
public:
  explicit TComboBoxAccessible(QWidget* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return static_cast<const QComboBox*>(widget())->currentText();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* ComboBoxAccessible(const QString& key, QObject* object) {
  if (key == QLatin1String("TComboBox") && object && object->isWidgetType())
    return new TComboBoxAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

// Qt gives a window made from a plain QWidget the role of a pane ("filler"),
// so a screen reader does not take it for a window; the program's windows
// (T classes straight over QWidget) get the window's role. Dialogs, menus
// and popups keep the roles of their Qt classes.
QAccessibleInterface* WindowAccessible(const QString& key, QObject* object) {
  if (!object || !object->isWidgetType() || key != QLatin1String(object->metaObject()->className())) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (!widget->isWindow()) return nullptr;
  const QMetaObject* qtClass = object->metaObject();
  while (qtClass && qtClass->className()[0] != 'Q') qtClass = qtClass->superClass();
  if (qtClass != &QWidget::staticMetaObject) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

QAccessibleInterface* ProgramAccessible(const QString& key, QObject* object) {
  if (QAccessibleInterface* combo = ComboBoxAccessible(key, object)) return combo;
  return WindowAccessible(key, object);
}

// Before any window is made: Qt keeps an object's interface once made.
const bool kAccessibleInstalled = (QAccessible::installFactory(&ProgramAccessible), true);

}  // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  (void)kAccessibleInstalled;
  setEditable(true);
  // Enter must not add the typed text to the history; the history is the program's.
  setInsertPolicy(QComboBox::NoInsert);
  lineEdit()->setMaxLength(kNoLengthLimit);
  // Qt takes Enter as choosing the entry that matches the text ignoring case,
  // which would replace what the user typed; only the list chooses.
  lineEdit()->installEventFilter(this);
}

bool TComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QComboBox::eventFilter(watched, event);
}

std::string TComboBox::Text() const { return FromQ(currentText()); }

void TComboBox::SetText(std::string_view text) {
  lineEdit()->setText(ToQ(text));
  lineEdit()->setModified(false);
}

void TStatusBar::AddPanel(int width, Qt::Alignment alignment) {
  if (!FPanels.empty()) {
    // Only the last panel stretches.
    QLabel* last = FPanels.back();
    removeWidget(last);
    addWidget(last, 0);
    last->show();
  }
  auto* panel = new QLabel(this);
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  panel->setAlignment(alignment);
  FPanels.push_back(panel);
  FPanelWidths.push_back(width);
  SizePanels();
  addWidget(panel, 1);
}

void TStatusBar::SizePanels() {
  const double k = FontScale(font());
  for (std::size_t i = 0; i < FPanels.size(); ++i) {
    const int width = static_cast<int>(std::lround(FPanelWidths[i] * k));
    if (i + 1 < FPanels.size())
      FPanels[i]->setFixedWidth(width);
    else
      FPanels[i]->setMinimumWidth(width);
  }
}

void TStatusBar::changeEvent(QEvent* event) {
  QStatusBar::changeEvent(event);
  if (event->type() == QEvent::FontChange) SizePanels();
}

std::string TStatusBar::PanelText(int index) const { return FromQ(FPanels.at(static_cast<std::size_t>(index))->text()); }

void TStatusBar::SetPanelText(int index, std::string_view text) {
  FPanels.at(static_cast<std::size_t>(index))->setText(ToQ(text));
}

void TStatusBar::SetSimpleText(std::string_view text) {
  FSimpleText = std::string(text);
  if (FSimpleText.empty()) clearMessage();
  else showMessage(ToQ(FSimpleText));
}
