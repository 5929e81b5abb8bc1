#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "support/Controls.h"
#include "support/DialogSeam.h"
#include "support/InfoLinks.h"
#include "support/LayoutShortcuts.h"
#include "composer/ComposerSenders.h"
#include "composer/ComposerView.h"
#include "composer/FollowupFlow.h"
#include "composer/MessageFiles.h"
#include "composer/PostRequest.h"
#include "composer/RecoveryCopy.h"

class TAccountCheck;
class TBodyCommands;
class TBodyText;
class TComposerLifecycle;
class TComposerSpelling;
class TEncodedSize;
class TOutboxFlow;
class TPostingFlow;
class TSendChecks;
class TSentWindow;

// The message file named on the command line, if any.
std::vector<std::string> ProgramParams();
// The article or group a news: link or --followup names on the command line.
TNewsTarget ProgramNewsTarget();

// The composer window: the nine texts of a message, Preview and Send, the
// sender history and the information page. A form: it makes and places its
// controls, and the flows beside it (posting, the checks, the account check,
// the senders, the life cycle, the message files) reach it as their view.
class TComposerWindow final : public QWidget, public TComposerView {
  Q_OBJECT
public:
  explicit TComposerWindow(QWidget* parent = nullptr);
  ~TComposerWindow() override;

private:
  TMessageFiles FMessageFiles{*this};
  TRecoveryCopy FRecovery{*this, [this](const std::string& note) { ShowStatusNote(note); }};
  TFollowupFlow FFollowups{*this, [this] { BodyCaretBelow(); }};

public:
  // The message files' own dialogs: one definition of their filter and options.
  TFileDialogOptions& SaveDialog = FMessageFiles.SaveDialog;
  TFileDialogOptions& OpenDialog = FMessageFiles.OpenDialog;

  // The program's arguments after its own name; the first names a message
  // file to open when the window is shown.
  std::vector<std::string> Params = ProgramParams();
  // What the window opens once it is on screen, after the account check: a
  // followup to an article, or a message to a group.
  TNewsTarget NewsTarget = ProgramNewsTarget();

  // The window's outer bounds before its placement is restored.
  static constexpr int kLayoutLeft = 54, kLayoutTop = 21, kLayoutWidth = 520, kLayoutHeight = 420;

  // The flows beside the window.
  TComposerSenders& Senders() { return *FSenders; }
  TRecoveryCopy& Recovery() { return FRecovery; }
  TFollowupFlow& Followups() { return FFollowups; }
  TOutboxFlow& Outbox() { return *FOutbox; }
  TPostingFlow& Posting() { return *FPosting; }
  // The small window over the Sent folder, once opened.
  TSentWindow* SentWindow() const { return FSentWindow; }

  // The window as its flows see it.
  TMessageTexts MessageTexts() const override;
  TMessageSnapshot MessageSnapshot() const override;
  void SetMessageTexts(const TMessageTexts& texts, bool withHeaders) override;
  bool Modified() const override { return FModified; }
  void SetModified(bool value) override;
  void UpdateCommandState() override;
  void DiscardRecoveryCopy() override { FRecovery.Discard(); }
  TPostFields PostFields() const override;
  std::string GroupsText() const override;
  TGroupList& Groups() override { return FGroups; }
  std::size_t BodyCharacters() const override;
  std::vector<std::string> SubjectMisspellings() override;
  void ShowStatusNote(const std::string& text) override;
  bool MayReplaceMessage() override { return FormCloseQuery(); }
  void CloseWindow() override { close(); }
  void ResetPlaceholders() override;
  void PlaceOnScreen() override;
  void SavePlacement() override;
  void ApplyFonts() override;
  void EnterFrom() override;
  void BodyCaretBelow() override;
  bool IsOnScreen() const override { return isVisible(); }
  bool EditorRunning() const override;

signals:
  // The window closed; the program ends.
  void Closed();

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void SetUpFrame();
  void CreateControls();
  void InstallAppHandlers();
  void ConnectHandlers();
  void AlignControls();
  // The geometry table grown with the window's font, never below its own size.
  void ScaleLayout();
  // The smallest size at which no control covers another: the command row
  // holds its left-hand controls beside the right-hand panel, and the body
  // keeps a few lines. Follows the fonts.
  void UpdateMinimumSize();
  // The flows and the other objects hung on the window, made at creation and freed before it.
  void CreateParts();
  void FormResize();
  // The information page's labels keep a font of their own, which the first
  // frame does not draw: they are measured when the page is first shown.
  void SizeInformationPage();

  // Change handlers.
  void FromComboChange();
  void GroupEditChange();
  void OrgEditChange();
  void BodyMemoChange();
  void CCEditChange();
  void ReplyEditChange();
  void OtherMemoChange();
  // Select-all on click and on entry while the user has not edited the field.
  void GroupEditClick(QWidget* sender);
  // Keys seen before the controls; a key set to 0 is swallowed.
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
  void SentButtonClick();
  bool FormCloseQuery();
  void FormShow();
  void FormHide();
  // The message posted to the window at the end of showing, handled once it is on screen.
  void WMUser();
  void PostUserMessage();
  void ShowWaiting(int waiting);

  // The eight texts besides the body.
  TMessageTexts HeaderTexts() const;

  bool FModified = false;
  std::unique_ptr<TComposerSenders> FSenders;
  TOutboxFlow* FOutbox = nullptr;
  TSendChecks* FChecks = nullptr;
  TPostingFlow* FPosting = nullptr;
  TAccountCheck* FAccount = nullptr;
  TComposerLifecycle* FLifecycle = nullptr;
  TSentWindow* FSentWindow = nullptr;
  // Each control of the table with its place at the layout's own font, and
  // how much larger the font is now.
  std::vector<std::pair<QWidget*, QRect>> FTable;
  QSize FTableSize;
  double FScale = 1.0;
  TEncodedSize* FBodySize = nullptr;
  TBodyText* FBodyText = nullptr;

  // The controls, named as the window's components; each carries its name as
  // its object name, by which tests and tools outside the window find it.
  TPanel* HeaderPanel;
  QLabel* BodyLabel;
  QTabWidget* PageControl;
  QWidget* StandardPage;
  QLabel *FromLabel, *GroupsLabel, *SubjectLabel, *OrgLabel;
  TComboBox* FromCombo;
  TEdit* GroupEdit;
  TEdit* SubjEdit;
  TEdit* OrgEdit;
  QWidget* AdditionalPage;
  QLabel *CCLabel, *ReplyLabel, *OtherLabel;
  TEdit* CCEdit;
  TEdit* ReplyEdit;
  TMemo* OtherMemo;
  QWidget* SignaturePage;
  QLabel* SigLabel;
  TMemo* SigMemo;
  QWidget* InformationPage;
  QLabel* VersionLabel;
  TURLLabel* WebSiteLink = nullptr;
  TURLLabel* SupportLink = nullptr;
  TLinkMenu* URLMenu = nullptr;
  TLayoutShortcuts* LayoutShortcuts = nullptr;
  // Underlines in the body and the subject, the body's context menu.
  TComposerSpelling* Spelling = nullptr;
  // Rewrap and the external editor, on the body's menu and keys.
  TBodyCommands* BodyCommands = nullptr;
  TPanel* BodyPanel;
  TMemo* BodyMemo;
  TPanel* CommandPanel;
  QPushButton* PreviewBtn;
  QPushButton* SendBtn;
  QPushButton* SendLaterBtn;
  QCheckBox* SigCheck;
  TPanel* ProgramPanel;
  QPushButton* SetupButton;
  QPushButton* ExitButton;
  TStatusBar* StatusBar;
  QLabel* OutboxLabel;  // how many messages wait, at the status bar's right end
  TPanel* FilePanel;
  QPushButton* SaveButton;
  QPushButton* LoadButton;
  QToolButton* SentButton;

  TGroupList FGroups{[this] { return GroupEdit->Text(); }};
};
