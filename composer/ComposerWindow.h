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
#include "composer/FollowupFlow.h"
#include "composer/MessageFiles.h"
#include "composer/PostRequest.h"
#include "composer/RecoveryCopy.h"
#include "transport/PostRunner.h"

class TBodyCommands;
class TComposerSpelling;
class TOutboxFlow;
class TSentWindow;
class TBodyText;
class TEncodedSize;

// The message file named on the command line, if any.
std::vector<std::string> ProgramParams();
// The article or group a news: link or --followup names on the command line.
TNewsTarget ProgramNewsTarget();

// The composer window: the nine texts of a message, Preview and Send, the
// sender history and the information page.
class TComposerWindow final : public QWidget, public TMessageWindow {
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

  // The placeholders that ResetPlaceholders puts into the fields, as written
  // in the source; the fields hold them in the user's language (Shown).
  static constexpr const char* kFromPlaceholder = QT_TRANSLATE_NOOP("TComposerWindow", "Select or type in your E-mail");
  static constexpr const char* kGroupsPlaceholder =
      QT_TRANSLATE_NOOP("TComposerWindow", "Type in any number of desired newsgroups delimited with comma");
  static constexpr const char* kSubjectPlaceholder = QT_TRANSLATE_NOOP("TComposerWindow", "Type in a subject of your message");
  static constexpr const char* kBodyPlaceholder = QT_TRANSLATE_NOOP("TComposerWindow", "Replace with your text");
  static std::string Shown(const char* placeholder);
  // The field's accessible description says while it holds its placeholder.
  static void DescribePlaceholder(QWidget* field, bool holdsIt, const char* placeholder);

  // The window's outer bounds before its placement is restored.
  static constexpr int kLayoutLeft = 54, kLayoutTop = 21, kLayoutWidth = 520, kLayoutHeight = 420;

  TComposerSenders& Senders() { return *FSenders; }
  TRecoveryCopy& Recovery() { return FRecovery; }
  TFollowupFlow& Followups() { return FFollowups; }
  // The body takes the focus with the caret at its end.
  void BodyCaretBelow();
  void DiscardRecoveryCopy() override { FRecovery.Discard(); }
  // A line in the status bar's last panel, until the next hint replaces it.
  void ShowStatusNote(const std::string& text);

  bool Modified() const override { return FModified; }
  void SetModified(bool value) override;
  void UpdateCommandState() override;
  void ResetPlaceholders();

  // The nine texts as the controls hold them; loading puts them back.
  TMessageTexts MessageTexts() const override;
  TMessageSnapshot MessageSnapshot() const override;
  void SetMessageTexts(const TMessageTexts& texts, bool withHeaders) override;

  // The newsgroups of the Groups field, parsed on first use after a change.
  int GroupCount();
  std::string GroupAt(int index);
  void ClearGroups() { FGroups.ClearGroups(); }
  // The texts a request carries; the signature only while "Add signature" is ticked.
  TPostFields PostFields() const;
  std::string MakePostRequest(std::string_view newsgroups, bool preview) const;
  // Empty without newsgroups; else a preview naming the first one alone.
  std::string MakePreviewRequest();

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
  void ExitButtonClick();
  void FormResize();

  // Handlers filled in by their own units.
  void FromComboClick();
  void PreviewBtnClick();
  void SendBtnClick();
  // Puts the message in the outbox, to go out when the service can be reached.
  void SendLaterBtnClick();
  TOutboxFlow& Outbox() { return *FOutbox; }
  // The small window over the Sent folder.
  void SentButtonClick();
  TSentWindow* SentWindow() const { return FSentWindow; }
  // Loads a Sent copy (after the close query) and remembers its Message-ID.
  void OpenSentCopy(const std::string& file);
  const std::string& OpenedSentId() const { return FOpenedSentId; }
  // Sends the message as the replacement of the article `messageId`.
  void SendAsReplacement(const std::string& messageId);
  // A body too big to send whatever it holds: says so, in the flow's words, and answers true.
  bool RefusedAsTooBig(const std::string& context);
  // The checks before a send: true when they find nothing or the user sends anyway.
  bool ConfirmSend();
  // One request on the posting worker while the progress dialog is up; empty
  // after a cancel. Raises the worker's error text.
  static TPostResult RunPostRequest(const std::string& body);
  // Shows the message as posted to its first newsgroup; true when the user
  // chose to send it.
  bool PreviewMessageFlow();
  // Sends to every newsgroup, four per request, showing each answer.
  void SendMessageFlow();
  void SetupButtonClick();
  void SaveButtonClick();
  void LoadButtonClick();
  bool FormCloseQuery();
  void FormShow();
  void EnterFrom();
  void FormHide();
  void ApplyFonts();
  // The message posted to the window at the end of showing, handled once it is on screen.
  void WMUser();
  void PostUserMessage();
  // Offers the service's sign-up page when its registration cookie is missing.
  void CheckServiceAccount();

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
  // Objects other units hang on the window, made at creation and freed before it.
  void CreateParts();
  // Loads the message file named first on the command line, if any.
  void OpenCommandLineFile();

  // The eight texts besides the body.
  TMessageTexts HeaderTexts() const;

  bool FModified = false;
  bool FPosting = false;  // a flow's request or page is up: the outbox waits
  TOutboxFlow* FOutbox = nullptr;
  TSentWindow* FSentWindow = nullptr;
  std::string FOpenedSentId;  // of the Sent copy opened last
  std::string FReplaces;      // while a replacement is sent: the article it replaces
  // The newsgroups of each batch of at most four, in the sorted order.
  std::vector<std::string> Batches();
  // Puts the batches in the outbox; false when it could not.
  bool QueueBatches(const std::vector<std::string>& batches);
  void ShowWaiting(int waiting);
  // Each control of the table with its place at the layout's own font, and
  // how much larger the font is now.
  std::vector<std::pair<QWidget*, QRect>> FTable;
  QSize FTableSize;
  double FScale = 1.0;
  std::unique_ptr<TComposerSenders> FSenders;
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
