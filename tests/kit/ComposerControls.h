/*
 * Looks up the widgets and helper objects of a composer window by object name and gathers them as
 * typed pointers, so that a test can drive or inspect them. A call to Controls turns a reference,
 * a pointer or a holder into a window address, and constructing the struct from it runs each
 * lookup at once. The result is a snapshot that owns nothing: its pointers are good only while the
 * window and those children live. A name that cannot be found fails the running test even if the
 * test never uses that control.
 */
#pragma once
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <type_traits>

#include "composer/BodyCommands.h"
#include "composer/ComposerSpelling.h"
#include "support/Controls.h"
#include "support/InfoLinks.h"
#include "support/LayoutShortcuts.h"

// The composer window's controls as a test finds them: by their object names,
// as any tool outside the window would, never through the window's members.
struct TComposerControls {
  explicit TComposerControls(const QObject* window) : FWindow(window) {}

  // Must stay the first field: members are initialized in declaration order, and the initializers
  // below call Find, which reads this pointer. It must not be null, as Find does not check it.
  const QObject* FWindow;

  template <class T>
  T* Find(const char* name) const {
    // The search is recursive, so a control inside a panel or tab page is found by its name alone.
    // The type has to match too: a QLabel named "OrgEdit" would not satisfy Find<TEdit>("OrgEdit")
    // and gives null.
    T* child = FWindow->findChild<T*>(QLatin1String(name));
    // Records a failure without stopping the test, so the remaining lookups still run and report;
    // a caller that then uses the null pointer crashes.
    if (!child) ADD_FAILURE() << "the composer window has no " << name;
    return child;
  }

  // The pointer is const, not the control: a test may change the control but cannot point the
  // field elsewhere.
  TPanel* const HeaderPanel = Find<TPanel>("HeaderPanel");
  QLabel* const BodyLabel = Find<QLabel>("BodyLabel");
  QTabWidget* const PageControl = Find<QTabWidget>("PageControl");
  QWidget* const StandardPage = Find<QWidget>("StandardPage");
  QLabel* const FromLabel = Find<QLabel>("FromLabel");
  QLabel* const GroupsLabel = Find<QLabel>("GroupsLabel");
  QLabel* const SubjectLabel = Find<QLabel>("SubjectLabel");
  QLabel* const OrgLabel = Find<QLabel>("OrgLabel");
  TComboBox* const FromCombo = Find<TComboBox>("FromCombo");
  TEdit* const GroupEdit = Find<TEdit>("GroupEdit");
  TEdit* const SubjEdit = Find<TEdit>("SubjEdit");
  TEdit* const OrgEdit = Find<TEdit>("OrgEdit");
  QWidget* const AdditionalPage = Find<QWidget>("AdditionalPage");
  QLabel* const CCLabel = Find<QLabel>("CCLabel");
  QLabel* const ReplyLabel = Find<QLabel>("ReplyLabel");
  QLabel* const OtherLabel = Find<QLabel>("OtherLabel");
  TEdit* const CCEdit = Find<TEdit>("CCEdit");
  TEdit* const ReplyEdit = Find<TEdit>("ReplyEdit");
  TMemo* const OtherMemo = Find<TMemo>("OtherMemo");
  QWidget* const SignaturePage = Find<QWidget>("SignaturePage");
  QLabel* const SigLabel = Find<QLabel>("SigLabel");
  TMemo* const SigMemo = Find<TMemo>("SigMemo");
  QWidget* const InformationPage = Find<QWidget>("InformationPage");
  QLabel* const VersionLabel = Find<QLabel>("VersionLabel");
  TURLLabel* const WebSiteLink = Find<TURLLabel>("WebSiteLink");
  TURLLabel* const SupportLink = Find<TURLLabel>("SupportLink");
  TLinkMenu* const URLMenu = Find<TLinkMenu>("URLMenu");
  TLayoutShortcuts* const LayoutShortcuts = Find<TLayoutShortcuts>("LayoutShortcuts");
  TComposerSpelling* const Spelling = Find<TComposerSpelling>("Spelling");
  TBodyCommands* const BodyCommands = Find<TBodyCommands>("BodyCommands");
  TPanel* const BodyPanel = Find<TPanel>("BodyPanel");
  TMemo* const BodyMemo = Find<TMemo>("BodyMemo");
  TPanel* const CommandPanel = Find<TPanel>("CommandPanel");
  QPushButton* const PreviewBtn = Find<QPushButton>("PreviewBtn");
  QPushButton* const SendBtn = Find<QPushButton>("SendBtn");
  QPushButton* const SendLaterBtn = Find<QPushButton>("SendLaterBtn");
  QCheckBox* const SigCheck = Find<QCheckBox>("SigCheck");
  TPanel* const ProgramPanel = Find<TPanel>("ProgramPanel");
  QPushButton* const SetupButton = Find<QPushButton>("SetupButton");
  QPushButton* const ExitButton = Find<QPushButton>("ExitButton");
  TStatusBar* const StatusBar = Find<TStatusBar>("StatusBar");
  QLabel* const OutboxLabel = Find<QLabel>("OutboxLabel");
  TPanel* const FilePanel = Find<TPanel>("FilePanel");
  QPushButton* const SaveButton = Find<QPushButton>("SaveButton");
  QPushButton* const LoadButton = Find<QPushButton>("LoadButton");
  QToolButton* const SentButton = Find<QToolButton>("SentButton");
};

// Window classes derived from QObject land here only because the template below excludes them;
// unconstrained, it would be the closer match and try to dereference the window.
inline TComposerControls Controls(const QObject& window) { return TComposerControls(&window); }
inline TComposerControls Controls(const QObject* window) { return TComposerControls(window); }
// Through whatever holds the window: a unique_ptr, an optional.
template <class THolder>
  requires(!std::is_convertible_v<const THolder&, const QObject&> && !std::is_pointer_v<THolder>)
TComposerControls Controls(const THolder& holder) {
  // The holder must not be empty, since it is dereferenced before its address is taken.
  return TComposerControls(&*holder);
}
