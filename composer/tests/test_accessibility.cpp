// What a screen reader is told, through the interfaces Qt's AT-SPI bridge
// serves: every control has its role and a name, a field that shows its
// placeholder says so, and the tab order runs down the window.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "composer/ComposerWindow.h"
#include "tests/kit/ComposerControls.h"
#include "settings/SetupDialog.h"
#include "tests/kit/ScriptedDialogs.h"

namespace {

struct TControl {
  QAccessible::Role Role;
  QString Name;
  QString Description;
  QObject* Object;
};

const std::set<QAccessible::Role> kControlRoles{
    QAccessible::PushButton, QAccessible::CheckBox,    QAccessible::RadioButton, QAccessible::EditableText,
    QAccessible::ComboBox,   QAccessible::PageTab,     QAccessible::ProgressBar, QAccessible::StatusBar};

void Collect(QAccessibleInterface* iface, std::vector<TControl>& out, int depth = 0) {
  if (!iface || depth > 30) return;
  if (kControlRoles.count(iface->role()))
    out.push_back({iface->role(), iface->text(QAccessible::Name), iface->text(QAccessible::Description), iface->object()});
  for (int i = 0; i < iface->childCount(); ++i) Collect(iface->child(i), out, depth + 1);
}

std::vector<TControl> Controls(QObject* window) {
  std::vector<TControl> out;
  Collect(QAccessible::queryAccessibleInterface(window), out);
  return out;
}

const TControl* Find(const std::vector<TControl>& controls, QAccessible::Role role, const QString& name) {
  for (const TControl& c : controls)
    if (c.Role == role && c.Name == name) return &c;
  return nullptr;
}

void ExpectEveryControlNamed(const std::vector<TControl>& controls) {
  for (const TControl& c : controls)
    EXPECT_FALSE(c.Name.trimmed().isEmpty()) << "role " << c.Role << " of " << c.Object->metaObject()->className();
}

class Accessibility : public ::testing::Test {
protected:
  void SetUp() override { form.show(); }
  void TearDown() override { form.hide(); }
  TScriptedDialogs dialogs;
  TComposerWindow form;
};

TEST_F(Accessibility, EveryControlOfTheComposerHasItsRoleAndItsLabelsName) {
  // A window to a screen reader, named by its title.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), form.windowTitle());
  const std::vector<TControl> controls = Controls(&form);
  ExpectEveryControlNamed(controls);
  const std::pair<QAccessible::Role, const char*> expected[] = {
      {QAccessible::ComboBox, "From"},           {QAccessible::EditableText, "Groups"},
      {QAccessible::EditableText, "Subject"},    {QAccessible::EditableText, "Organization"},
      {QAccessible::EditableText, "CC"},         {QAccessible::EditableText, "Reply-To"},
      {QAccessible::EditableText, "Other"},      {QAccessible::EditableText, "Signature"},
      {QAccessible::EditableText, "Message body"}, {QAccessible::PushButton, "Preview..."},
      {QAccessible::PushButton, "Send!"},        {QAccessible::CheckBox, "Add signature"},
      {QAccessible::PushButton, "Setup..."},     {QAccessible::PushButton, "Exit"},
      {QAccessible::PushButton, "Save..."},      {QAccessible::PushButton, "Load..."},
      {QAccessible::StatusBar, "Status"},        {QAccessible::PageTab, "Standard"},
      {QAccessible::PageTab, "Additional"},      {QAccessible::PageTab, "Signature"},
      {QAccessible::PageTab, "Information"},
  };
  for (const auto& [role, name] : expected) EXPECT_NE(Find(controls, role, QString::fromLatin1(name)), nullptr) << name;
  // A field is named by its label, never by what it holds.
  for (const TControl& c : controls) {
    if (c.Role != QAccessible::EditableText && c.Role != QAccessible::ComboBox) continue;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.Object);
    QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
    if (text && text->characterCount() > 0) {
      EXPECT_NE(c.Name, text->text(0, text->characterCount())) << c.Name.toStdString();
    }
  }
}

TEST_F(Accessibility, AFieldShowingItsPlaceholderSaysSoUntilItHoldsText) {
  const std::pair<QWidget*, const char*> fields[] = {{Controls(form).FromCombo, TComposerWindow::kFromPlaceholder},
                                                     {Controls(form).GroupEdit, TComposerWindow::kGroupsPlaceholder},
                                                     {Controls(form).SubjEdit, TComposerWindow::kSubjectPlaceholder},
                                                     {Controls(form).BodyMemo, TComposerWindow::kBodyPlaceholder}};
  for (const auto& [field, placeholder] : fields)
    EXPECT_TRUE(field->accessibleDescription().contains(QString::fromLatin1(placeholder)))
        << placeholder << ": " << field->accessibleDescription().toStdString();
  Controls(form).FromCombo->SetText("user@example.org");
  Controls(form).BodyMemo->SetText("Hello");
  form.UpdateCommandState();
  EXPECT_TRUE(Controls(form).FromCombo->accessibleDescription().isEmpty());
  EXPECT_TRUE(Controls(form).BodyMemo->accessibleDescription().isEmpty());
  EXPECT_FALSE(Controls(form).SubjEdit->accessibleDescription().isEmpty());
  // Back to the placeholders, and so is the description.
  form.ResetPlaceholders();
  form.UpdateCommandState();
  EXPECT_FALSE(Controls(form).BodyMemo->accessibleDescription().isEmpty());
}

TEST_F(Accessibility, TabRunsDownTheWindow) {
  const std::vector<QWidget*> expected{Controls(form).FromCombo,  Controls(form).GroupEdit,  Controls(form).SubjEdit,  Controls(form).OrgEdit,
                                       Controls(form).SaveButton, Controls(form).LoadButton, Controls(form).BodyMemo,  Controls(form).PreviewBtn,
                                       Controls(form).SendBtn,    Controls(form).SigCheck,   Controls(form).SetupButton, Controls(form).ExitButton};
  std::vector<QWidget*> chain;
  QWidget* w = Controls(form).FromCombo;
  do {
    if (std::find(expected.begin(), expected.end(), w) != expected.end()) chain.push_back(w);
    w = w->nextInFocusChain();
  } while (w != Controls(form).FromCombo && chain.size() < expected.size());
  EXPECT_EQ(chain, expected);
}

TEST_F(Accessibility, SetupNamesEveryControl) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* setup = qobject_cast<TSetupDialog*>(top);
      if (!setup || !setup->isVisible()) continue;
      seen = true;
      const std::vector<TControl> controls = Controls(setup);
      ExpectEveryControlNamed(controls);
      for (const char* name : {"OK", "Cancel", "Message...", "Titles...", "Other..."})
        EXPECT_NE(Find(controls, QAccessible::PushButton, QString::fromLatin1(name)), nullptr) << name;
      for (const char* name : {"Do not use proxy", "Use proxy", "Use system proxy settings"})
        EXPECT_NE(Find(controls, QAccessible::RadioButton, QString::fromLatin1(name)), nullptr) << name;
      for (const char* name : {"Proxy server", "Posting service"})
        EXPECT_NE(Find(controls, QAccessible::EditableText, QString::fromLatin1(name)), nullptr) << name;
      setup->reject();
    }
  });
  ExecuteSetup();
  EXPECT_TRUE(seen);
}

}  // namespace
