#include "composer/ComposerWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QWindow>

#include <stdexcept>
#include <string_view>

#include "support/Application.h"
#include "composer/AccountCheck.h"
#include "composer/ComposerLifecycle.h"
#include "composer/OutboxFlow.h"
#include "composer/PostingFlow.h"
#include "composer/ProgramArguments.h"
#include "composer/SendChecks.h"
#include "composer/SentWindow.h"
#include "settings/FontSettings.h"
#include "settings/ProgramConfig.h"
#include "settings/SetupDialog.h"
#include "settings/WindowPlacement.h"
#include "support/Font.h"
#include "support/FirstPaint.h"
#include "support/WindowUtils.h"
#include "support/X11Frame.h"
#include "transport/ProgressDialog.h"
#include "support/DialogSeam.h"
#include "composer/BodyCommands.h"
#include "composer/BodySize.h"
#include "composer/BodyText.h"
#include "composer/ExternalEditor.h"
#include "composer/ComposerSpelling.h"
#include "composer/Entry.h"
#include "support/core/MiscUtils.h"
#include "support/QtText.h"

namespace {

// The window's geometry at its layout's own font: the panels' sizes, and
// each control's place on its panel. A label's size follows its text.
constexpr int kHeaderPanelHeight = 183;
constexpr int kPageControlHeight = 162;
constexpr int kCommandPanelHeight = 36;
constexpr int kProgramPanelWidth = 164;
// The status bar's panels, which the Sent button matches: a line of the
// layout's own font and a frame.
constexpr int kStatusPanelHeight = 17;

struct TPlace {
  const char* Name;
  int Left, Top, Width, Height;
};

constexpr TPlace kLayout[] = {
    // The Standard page.
    {"FromCombo", 96, 2, 385, 24},
    {"GroupEdit", 96, 34, 385, 24},
    {"SubjEdit", 96, 66, 383, 24},
    {"OrgEdit", 96, 99, 383, 24},
    {"FromLabel", 6, 4, 0, 0},
    {"GroupsLabel", 6, 36, 0, 0},
    {"SubjectLabel", 6, 68, 0, 0},
    {"OrgLabel", 6, 101, 0, 0},
    // The Additional page.
    {"CCEdit", 96, 2, 383, 24},
    {"ReplyEdit", 96, 34, 383, 24},
    {"OtherMemo", 96, 67, 383, 51},
    {"CCLabel", 6, 4, 0, 0},
    {"ReplyLabel", 6, 36, 0, 0},
    {"OtherLabel", 6, 68, 0, 0},
    // The Signature page.
    {"SigMemo", 96, 2, 383, 116},
    {"SigLabel", 6, 4, 0, 0},
    // The Information page.
    {"VersionLabel", 6, 4, 0, 0},
    {"WebSiteLink", 6, 28, 0, 0},
    {"SupportLink", 6, 52, 0, 0},
    // The body's label on the header panel; the body fills its own panel.
    {"BodyLabel", 8, 166, 0, 0},
    {"BodyMemo", 0, 0, 100, 100},
    // The command row, and the program's buttons at its right end.
    {"PreviewBtn", 8, 7, 75, 25},
    {"SendBtn", 85, 7, 75, 25},
    {"SendLaterBtn", 162, 7, 75, 25},
    {"SigCheck", 238, 11, 110, 17},
    {"SetupButton", 2, 7, 75, 25},
    {"ExitButton", 82, 7, 75, 25},
    // The Save and Load panel, on the body label's row at the right.
    {"SaveButton", 4, 8, 75, 25},
    {"LoadButton", 84, 8, 75, 25},
};

// The file panel's place before the window's width puts it at the right.
constexpr TPlace kFilePanel{"FilePanel", 322, 141, 167, 41};

constexpr const TPlace& PlaceOf(std::string_view name) {
  for (const TPlace& p : kLayout)
    if (name == p.Name) return p;
  throw std::logic_error("no place in the layout");
}

// The program's name on the Information page, in the layout's own font.
QFont NameFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  f.setBold(true);
  return f;
}

// A label's text as the name of its control: no mnemonic, no colon.
QString ControlName(QString caption) {
  // Compiled once: the window names a dozen controls on the way to its first frame.
  static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
  caption.replace(mnemonic, QStringLiteral("\\1"));
  if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
  return caption.trimmed();
}

// A label at its place whose mnemonic focuses `buddy`, which a screen reader
// names after it; in the titles' font, or in one of its own and then sized by
// whoever shows it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy,
                  const QFont* ownFont = nullptr) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  if (ownFont) label->setFont(*ownFont);
  else ApplyFont(label, ProgramConfig().TitleFont);
  const QString spoken = ControlName(caption);
  label->setAccessibleName(spoken);
  if (buddy) {
    label->setBuddy(buddy);
    buddy->setAccessibleName(spoken);
    if (auto* combo = qobject_cast<QComboBox*>(buddy); combo && combo->lineEdit())
      combo->lineEdit()->setAccessibleName(spoken);
  }
  const TPlace& place = PlaceOf(name);
  label->move(place.Left, place.Top);
  if (!ownFont) label->adjustSize();
  return label;
}

template <class T>
T* Place(T* control, const char* name, const QString& hint) {
  control->setObjectName(QLatin1String(name));
  control->setToolTip(hint);
  const TPlace& place = PlaceOf(name);
  control->setGeometry(place.Left, place.Top, place.Width, place.Height);
  return control;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  return Place(new QPushButton(caption, parent), name, hint);
}

// A part of the window that has a name but no place of its own in the table.
template <class T>
T* Named(T* object, const char* name) {
  object->setObjectName(QLatin1String(name));
  return object;
}

// What a button's caption needs. A push button's size hint holds the style's
// minimum width too, which would widen every button of the table and so the
// window's minimum size past its layout.
int NeededWidth(const QWidget* w) {
  if (const auto* b = qobject_cast<const QPushButton*>(w)) {
    const QStyle* st = b->style();
    return b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) +
           2 * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
  }
  return w->sizeHint().width();
}

// The field's accessible description says while it holds its placeholder.
void DescribePlaceholder(QWidget* field, bool holdsIt, const char* placeholder) {
  const QString note = holdsIt ? TComposerWindow::tr("Empty field; the text shown is its placeholder: %1")
                                     .arg(TComposerWindow::tr(placeholder))
                               : QString();
  if (field->accessibleDescription() == note) return;
  field->setAccessibleDescription(note);
  if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit()) combo->lineEdit()->setAccessibleDescription(note);
}

}  // namespace

TComposerWindow::TComposerWindow(QWidget* parent) : QWidget(parent) {
  // Built in the fonts it is shown in, so that no text is laid out twice and
  // no glyph is loaded of a face never drawn; shown, it reads them again.
  ProgramConfig().LoadFonts();
  UseDesktopFonts(ProgramConfig());
  SetUpFrame();
  // The window manager works out the frame while the controls are made, so
  // that show() finds it known.
  if (isWindow()) {
    create();
    RequestWindowManagerFrame(this);
  }
  CreateControls();
  ConnectHandlers();
  InstallAppHandlers();
  CreateParts();
  for (const TPlace& p : kLayout) {
    QWidget* w = findChild<QWidget*>(QLatin1String(p.Name));
    if (!w) throw std::logic_error("a place in the layout without its control");
    FTable.emplace_back(w, QRect(p.Left, p.Top, p.Width, p.Height));
  }
  FTableSize = size();
  // The frame is mostly known by now: sized for it before it is shown, the
  // window is laid out once, while its fields are still empty.
  if (const auto frame = WindowManagerFrameIfAnswered(this)) setGeometry(geometry().marginsRemoved(*frame));
  UpdateMinimumSize();
  AlignControls();
  FormResize();
  FromCombo->setFocus();
}

void TComposerWindow::UpdateMinimumSize() {
  constexpr int kGap = 8, kCheckGap = 4, kBodyLines = 4;
  // The panels grow with the layout's scale, as in AlignControls.
  const int program = std::max(qRound(kProgramPanelWidth * FScale), ExitButton->geometry().right() + 7);
  // The check box may come as close to the program's buttons as they are to their frame.
  const int commandRow = SigCheck->x() + SigCheck->sizeHint().width() + kCheckGap + program;
  // The Save and Load panel sits right-aligned on the row of the body's label
  // and below the page tabs.
  const int bodyRow = std::max(BodyLabel->x() + BodyLabel->sizeHint().width(), PageControl->tabBar()->sizeHint().width()) +
                      kGap + FilePanel->width();
  const int body = BodyMemo->fontMetrics().lineSpacing() * kBodyLines + 2 * kGap;
  setMinimumSize(std::max(commandRow, bodyRow),
                 qRound(kHeaderPanelHeight * FScale) + body + qRound(kCommandPanelHeight * FScale) +
                     StatusBar->sizeHint().height());
}

void TComposerWindow::SetUpFrame() {
  // The object name is the key of the window's stored placement.
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(tr("Pellomar!"));
  // The fields, buttons, pages and status bar follow the window's font.
  ApplyFont(this, ProgramConfig().EntryFont);
  // Set again, frame included, when the window is shown.
  setGeometry(kLayoutLeft, kLayoutTop, kLayoutWidth, kLayoutHeight);
}

void TComposerWindow::InstallAppHandlers() {
  // Keys reach the window before its controls (Esc).
  qApp->installEventFilter(this);
  // The application-wide failure and hint handlers.
  if (auto* app = Application()) {
    app->OnException = AppException;
    app->OnHint = AppHint;
  }
}

TComposerWindow::~TComposerWindow() {
  if (auto* app = Application()) {
    app->OnException = nullptr;
    app->OnHint = nullptr;
  }
}

void TComposerWindow::CreateControls() {
  HeaderPanel = Named(new TPanel(this), "HeaderPanel");

  PageControl = Named(new QTabWidget(HeaderPanel), "PageControl");
  PageControl->setTabPosition(QTabWidget::South);

  StandardPage = Named(new QWidget, "StandardPage");
  PageControl->addTab(StandardPage, tr("Standard"));
  FromCombo = Place(new TComboBox(StandardPage), "FromCombo", tr(kFromPlaceholder));
  GroupEdit = Place(new TEdit(StandardPage), "GroupEdit", tr(kGroupsPlaceholder));
  GroupEdit->AutoSelect = false;
  SubjEdit = Place(new TEdit(StandardPage), "SubjEdit", tr(kSubjectPlaceholder));
  OrgEdit = Place(new TEdit(StandardPage), "OrgEdit", tr("Type in a name of your organization"));
  FromLabel = MakeLabel(StandardPage, "FromLabel", tr("&From:"), FromCombo);
  GroupsLabel = MakeLabel(StandardPage, "GroupsLabel", tr("&Groups:"), GroupEdit);
  SubjectLabel = MakeLabel(StandardPage, "SubjectLabel", tr("Sub&ject:"), SubjEdit);
  OrgLabel = MakeLabel(StandardPage, "OrgLabel", tr("&Organization:"), OrgEdit);

  AdditionalPage = Named(new QWidget, "AdditionalPage");
  PageControl->addTab(AdditionalPage, tr("Additional"));
  CCEdit = Place(new TEdit(AdditionalPage), "CCEdit", tr("Type in an address to send carbon-copy of this message"));
  ReplyEdit = Place(new TEdit(AdditionalPage), "ReplyEdit", tr("Type in an address to send replies to this message"));
  OtherMemo = Place(new TMemo(AdditionalPage), "OtherMemo", tr("Type in any other headers to appear in your message"));
  OtherMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  CCLabel = MakeLabel(AdditionalPage, "CCLabel", tr("&CC:"), CCEdit);
  ReplyLabel = MakeLabel(AdditionalPage, "ReplyLabel", tr("&Reply-To:"), ReplyEdit);
  OtherLabel = MakeLabel(AdditionalPage, "OtherLabel", tr("&Other:"), OtherMemo);

  SignaturePage = Named(new QWidget, "SignaturePage");
  PageControl->addTab(SignaturePage, tr("Signature"));
  SigMemo = Place(new TMemo(SignaturePage), "SigMemo", tr("Type in a text to add to the message"));
  SigMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  ApplyFont(SigMemo, ProgramConfig().MsgFont);
  SigLabel = MakeLabel(SignaturePage, "SigLabel", tr("S&ignature:"), SigMemo);

  InformationPage = Named(new QWidget, "InformationPage");
  PageControl->addTab(InformationPage, tr("Information"));
  // The program's name keeps its own font, as the links below it do.
  const QFont nameFont = NameFont();
  VersionLabel = MakeLabel(InformationPage, "VersionLabel", QStringLiteral("Pellomar 1.0"), nullptr, &nameFont);
  SetTag(VersionLabel, -1);
  PageControl->setCurrentWidget(StandardPage);

  BodyPanel = Named(new TPanel(this), "BodyPanel");
  BodyMemo = Place(new TMemo(BodyPanel), "BodyMemo", tr("Type in a text of your message"));
  ApplyFont(BodyMemo, ProgramConfig().MsgFont);
  FBodySize = new TEncodedSize(BodyMemo->document());
  FBodyText = new TBodyText(BodyMemo->document());
  BodyMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  BodyMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (TMemo* memo : {OtherMemo, SigMemo}) {
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  BodyLabel = MakeLabel(HeaderPanel, "BodyLabel", tr("&Message body"), BodyMemo);

  CommandPanel = Named(new TPanel(this), "CommandPanel");
  PreviewBtn = MakeButton(CommandPanel, "PreviewBtn", tr("&Preview..."), tr("Preview complete message via Corvalen..."));
  SendBtn = MakeButton(CommandPanel, "SendBtn", tr("&Send!"), tr("Send a message to Corvalen!"));
  SendLaterBtn = MakeButton(CommandPanel, "SendLaterBtn", tr("Send la&ter"),
                            tr("Keep the message in the outbox and send it when Corvalen can be reached"));
  SigCheck = Place(new QCheckBox(tr("Add signature"), CommandPanel), "SigCheck", tr("Check to add your signature to this message"));
  SigCheck->setChecked(true);
  ProgramPanel = Named(new TPanel(CommandPanel), "ProgramPanel");
  SetupButton = MakeButton(ProgramPanel, "SetupButton", tr("S&etup..."), tr("Setup various program options..."));
  ExitButton = MakeButton(ProgramPanel, "ExitButton", tr("E&xit"), tr("Exit the program"));

  StatusBar = Named(new TStatusBar(this), "StatusBar");
  StatusBar->setSizeGripEnabled(false);
  StatusBar->AddPanel(200);
  StatusBar->AddPanel(75, Qt::AlignCenter);
  StatusBar->AddPanel(50);
  OutboxLabel = Named(new QLabel(StatusBar), "OutboxLabel");
  OutboxLabel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  StatusBar->addPermanentWidget(OutboxLabel);
  OutboxLabel->hide();
  // The window's rows are full: the sent articles open from the status bar's end.
  SentButton = Named(new QToolButton(StatusBar), "SentButton");
  SentButton->setText(tr("Se&nt..."));
  SentButton->setToolTip(tr("The sent articles: correct, replace or cancel one..."));
  SentButton->setAutoRaise(true);
  // No taller than the panels, so the status bar keeps its height.
  SentButton->setFixedHeight(kStatusPanelHeight);
  StatusBar->addPermanentWidget(SentButton);

  FilePanel = Named(new TPanel(this), kFilePanel.Name);
  FilePanel->setGeometry(kFilePanel.Left, kFilePanel.Top, kFilePanel.Width, kFilePanel.Height);
  SaveButton = MakeButton(FilePanel, "SaveButton", tr("S&ave..."), tr("Save a message..."));
  LoadButton = MakeButton(FilePanel, "LoadButton", tr("&Load..."), tr("Load a message..."));
  // Sits on the row of the "Message body" label, over the first panel.
  FilePanel->raise();

  StatusBar->setAccessibleName(tr("Status"));
  PageControl->setAccessibleName(tr("Message headers"));

  // Top to bottom: the header pages, the file buttons on the body's row, the
  // body, the command row.
  QWidget* order[] = {FromCombo,  GroupEdit,  SubjEdit, OrgEdit, CCEdit,   ReplyEdit,   OtherMemo,
                      SigMemo,    SaveButton, LoadButton, BodyMemo, PreviewBtn, SendBtn, SendLaterBtn, SigCheck,
                      SetupButton, ExitButton, SentButton};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TComposerWindow::ConnectHandlers() {
  connect(FromCombo, &QComboBox::editTextChanged, this, &TComposerWindow::FromComboChange);
  connect(FromCombo, &QComboBox::activated, this, [this] { FSenders->Restore(); });
  connect(GroupEdit, &QLineEdit::textChanged, this, &TComposerWindow::GroupEditChange);
  connect(SubjEdit, &QLineEdit::textChanged, this, &TComposerWindow::FromComboChange);
  connect(OrgEdit, &QLineEdit::textChanged, this, &TComposerWindow::OrgEditChange);
  connect(CCEdit, &QLineEdit::textChanged, this, &TComposerWindow::CCEditChange);
  connect(ReplyEdit, &QLineEdit::textChanged, this, &TComposerWindow::ReplyEditChange);
  connect(OtherMemo, &QPlainTextEdit::textChanged, this, &TComposerWindow::OtherMemoChange);
  connect(SigMemo, &QPlainTextEdit::textChanged, this, &TComposerWindow::OtherMemoChange);
  connect(BodyMemo, &QPlainTextEdit::textChanged, this, &TComposerWindow::BodyMemoChange);
  for (TEdit* edit : {GroupEdit, SubjEdit, OrgEdit, CCEdit, ReplyEdit}) {
    connect(edit, &TEdit::clicked, this, [this, edit] { GroupEditClick(edit); });
    connect(edit, &TEdit::entered, this, [this, edit] { GroupEditClick(edit); });
  }
  for (TMemo* memo : {OtherMemo, SigMemo, BodyMemo}) {
    connect(memo, &TMemo::clicked, this, [this, memo] { GroupEditClick(memo); });
    connect(memo, &TMemo::entered, this, [this, memo] { GroupEditClick(memo); });
  }
  // The flows are made later (CreateParts): the buttons reach them when clicked.
  connect(PreviewBtn, &QPushButton::clicked, this, [this] { FPosting->Preview(); });
  connect(SendBtn, &QPushButton::clicked, this, [this] { FPosting->Send(); });
  connect(SendLaterBtn, &QPushButton::clicked, this, [this] { FPosting->SendLater(); });
  connect(SetupButton, &QPushButton::clicked, this, [this] { FLifecycle->Setup(); });
  connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);
  connect(SaveButton, &QPushButton::clicked, this, [this] { FMessageFiles.SaveMessage(); });
  connect(LoadButton, &QPushButton::clicked, this, [this] { FMessageFiles.LoadMessage(); });
  connect(SentButton, &QToolButton::clicked, this, &TComposerWindow::SentButtonClick);
  // The fields follow the page's width, which the page control sets in its own time.
  StandardPage->installEventFilter(this);
  BodyPanel->installEventFilter(this);
  InformationPage->installEventFilter(this);
}

void TComposerWindow::SetModified(bool value) {
  if (value) FRecovery.Changed();
  if (value == FModified) return;
  FModified = value;
  UpdateCommandState();
}

void TComposerWindow::UpdateCommandState() {
  const std::string from = FromCombo->Text();
  const std::string groups = GroupEdit->Text();
  const std::string subject = SubjEdit->Text();
  // A long body is neither read nor counted whole on each keystroke.
  const bool bodyIsPlaceholder = MemoHolds(BodyMemo, tr(kBodyPlaceholder));
  const bool ready = IsNonBlank(from) && IsNonBlank(groups) && IsNonBlank(subject) &&
                     from != Shown(kFromPlaceholder) && groups != Shown(kGroupsPlaceholder) &&
                     subject != Shown(kSubjectPlaceholder) && !bodyIsPlaceholder;
  // The placeholders are field text: a screen reader is told they are not the user's.
  DescribePlaceholder(FromCombo, from == Shown(kFromPlaceholder), kFromPlaceholder);
  DescribePlaceholder(GroupEdit, groups == Shown(kGroupsPlaceholder), kGroupsPlaceholder);
  DescribePlaceholder(SubjEdit, subject == Shown(kSubjectPlaceholder), kSubjectPlaceholder);
  DescribePlaceholder(BodyMemo, bodyIsPlaceholder, kBodyPlaceholder);
  PreviewBtn->setEnabled(ready);
  SendBtn->setEnabled(ready);
  SendLaterBtn->setEnabled(ready);
  // Once there is something to send, the web view loads in the background,
  // so that the first answer page need not wait for it.
  if (ready && isVisible()) Dialogs().PrepareWebResult();
  StatusBar->SetPanelText(1, FModified ? FromQ(tr("Modified")) : std::string());
  StatusBar->SetPanelText(0, FromQ(tr("Message size: %1 byte(s)").arg(FBodySize->Size())));
}

void TComposerWindow::ShowStatusNote(const std::string& text) {
  StatusBar->SetPanelText(StatusBar->PanelCount() - 1, text);
}

TMessageTexts TComposerWindow::HeaderTexts() const {
  TMessageTexts t;
  t.From = FromCombo->Text();
  t.Groups = GroupEdit->Text();
  t.Subject = SubjEdit->Text();
  t.Organization = OrgEdit->Text();
  t.CC = CCEdit->Text();
  t.ReplyTo = ReplyEdit->Text();
  t.Signature = SigMemo->Text();
  t.OtherHeaders = OtherMemo->Text();
  return t;
}

TMessageTexts TComposerWindow::MessageTexts() const {
  TMessageTexts t = HeaderTexts();
  t.Body = BodyMemo->Text();
  return t;
}

TMessageSnapshot TComposerWindow::MessageSnapshot() const { return {HeaderTexts(), FBodyText->Snapshot()}; }

void TComposerWindow::SetMessageTexts(const TMessageTexts& texts, bool withHeaders) {
  if (withHeaders) {
    FromCombo->SetText(texts.From);
    GroupEdit->SetText(texts.Groups);
    SubjEdit->SetText(texts.Subject);
    OrgEdit->SetText(texts.Organization);
    CCEdit->SetText(texts.CC);
    ReplyEdit->SetText(texts.ReplyTo);
    SigMemo->SetText(texts.Signature);
    OtherMemo->SetText(texts.OtherHeaders);
  }
  BodyMemo->SetText(texts.Body);
}

void TComposerWindow::ResetPlaceholders() {
  FromCombo->SetText(Shown(kFromPlaceholder));
  GroupEdit->SetText(Shown(kGroupsPlaceholder));
  SubjEdit->SetText(Shown(kSubjectPlaceholder));
  // Never a placeholder here: it would be sent as the organization.
  OrgEdit->SetText("");
  BodyMemo->SetText(Shown(kBodyPlaceholder));
}

std::string TComposerView::Shown(const char* placeholder) {
  return FromQ(QCoreApplication::translate("TComposerWindow", placeholder));
}

std::string TComposerWindow::GroupsText() const { return GroupEdit->Text(); }

std::size_t TComposerWindow::BodyCharacters() const {
  const QTextDocument* body = BodyMemo->document();
  return static_cast<std::size_t>(body->characterCount() - body->blockCount());
}

std::vector<std::string> TComposerWindow::SubjectMisspellings() {
  // Only a send right after the start finds the dictionary still being read.
  Spelling->FinishLoading();
  return Spelling->SubjectMisspellings();
}

TPostFields TComposerWindow::PostFields() const {
  TPostFields f;
  f.From = FromCombo->Text();
  f.Subject = SubjEdit->Text();
  f.Organization = OrgEdit->Text();
  f.Body = BodyMemo->Text();
  if (SigCheck->isChecked()) f.Signature = SigMemo->Text();
  f.ReplyTo = ReplyEdit->Text();
  f.CC = CCEdit->Text();
  f.OtherHeaders = OtherMemo->Text();
  return f;
}

void TComposerWindow::FromComboChange() {
  SetModified(true);
  UpdateCommandState();
}

void TComposerWindow::GroupEditChange() {
  FGroups.ClearGroups();
  SetModified(true);
  UpdateCommandState();
}

void TComposerWindow::OrgEditChange() {
  SetModified(true);
  UpdateCommandState();
}

void TComposerWindow::BodyMemoChange() {
  SetModified(true);
  UpdateCommandState();
}

void TComposerWindow::CCEditChange() { SetModified(true); }
void TComposerWindow::ReplyEditChange() { SetModified(true); }
void TComposerWindow::OtherMemoChange() { SetModified(true); }

void TComposerWindow::GroupEditClick(QWidget* sender) {
  if (auto* edit = qobject_cast<TEdit*>(sender)) {
    if (!edit->Modified()) edit->selectAll();
  } else if (auto* memo = qobject_cast<TMemo*>(sender)) {
    if (!memo->Modified()) memo->SelectAll();
  }
}

void TComposerWindow::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_Escape && !(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
    key = 0;
    close();
  }
}

void TComposerWindow::AlignControls() {
  const int w = width();
  // The status bar takes its panels' height when it handles a layout request,
  // which would otherwise come only after this layout.
  QEvent settle(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(StatusBar, &settle);
  const int statusHeight = StatusBar->sizeHint().height();
  // The body's label and the command buttons are never cut off by their panel's edge.
  const int header = std::max(qRound(kHeaderPanelHeight * FScale), BodyLabel->y() + BodyLabel->height()),
            command = std::max(qRound(kCommandPanelHeight * FScale), SendBtn->y() + SendBtn->height() + qRound(4 * FScale));
  const int program = std::max(qRound(kProgramPanelWidth * FScale), ExitButton->geometry().right() + 7);
  HeaderPanel->setGeometry(0, 0, w, header);
  PageControl->setGeometry(0, 0, w, qRound(kPageControlHeight * FScale));
  StatusBar->setGeometry(0, height() - statusHeight, w, statusHeight);
  CommandPanel->setGeometry(0, height() - statusHeight - command, w, command);
  ProgramPanel->setGeometry(w - program, 0, program, command);
  BodyPanel->setGeometry(0, header, w, std::max(0, CommandPanel->y() - header));
}

void TComposerWindow::ScaleLayout() {
  // A field of the table is 24 pixels high: the layout grows once its font needs more.
  const double k = std::max(1.0, (QFontMetricsF(font()).height() + 6) / 24.0);
  FScale = k;
  const auto scaled = [k](int v) { return qRound(v * k); };
  for (const auto& [w, r] : FTable) {
    const QRect s(scaled(r.x()), scaled(r.y()), scaled(r.width()), scaled(r.height()));
    if (qobject_cast<QLabel*>(w)) {
      w->move(s.topLeft());
      // A label of its own font keeps its size.
      if (Tag(w) != -1) w->adjustSize();
    } else {
      // A button or field is at least as large as its text needs.
      const QSize hint = w->sizeHint();
      w->setGeometry(s.x(), s.y(), qobject_cast<QAbstractButton*>(w) ? std::max(s.width(), NeededWidth(w)) : s.width(),
                     std::max(s.height(), std::min(hint.height(), s.height() * 2)));
    }
  }
  // The rows of buttons stay apart however wide their captions grew.
  const auto row = [](std::initializer_list<QWidget*> widgets, int gap) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
      if (previous && w->x() < previous->geometry().right() + gap) w->move(previous->geometry().right() + gap, w->y());
      previous = w;
    }
  };
  row({PreviewBtn, SendBtn, SendLaterBtn, SigCheck}, scaled(2));
  row({SetupButton, ExitButton}, scaled(5));
  row({SaveButton, LoadButton}, scaled(5));
  // As tall as the panels, or with a larger font as its caption needs.
  SentButton->setFixedHeight(k > 1.0 ? std::max(kStatusPanelHeight, SentButton->sizeHint().height()) : kStatusPanelHeight);
  // A page's fields start in one column past the widest of its labels.
  for (QWidget* page : {StandardPage, AdditionalPage, SignaturePage}) {
    const auto labels = page->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    int column = 0;
    for (const QLabel* label : labels)
      if (label->buddy()) column = std::max(column, label->x() + label->width() + scaled(6));
    for (const QLabel* label : labels)
      if (label->buddy() && label->buddy()->x() < column) label->buddy()->move(column, label->buddy()->y());
  }
  FilePanel->resize(LoadButton->geometry().right() + scaled(5), scaled(41));
  FilePanel->move(FilePanel->x(), scaled(141));
  if (k > 1.0) resize(std::max(width(), scaled(FTableSize.width())), std::max(height(), scaled(FTableSize.height())));
  // Grown, it still fits on its screen.
  if (const QScreen* s = k > 1.0 ? screen() : nullptr) {
    const QRect area = s->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
  }
  AlignControls();
  FormResize();
}

void TComposerWindow::FormResize() {
  const int left = BodyLabel->x();
  BodyMemo->setGeometry(left, BodyMemo->y(), BodyPanel->width() - 2 * left, BodyPanel->height() - 2 * BodyMemo->y());
  const int page = StandardPage->width();
  const auto fit = [page](QWidget* field, const QLabel* label) {
    field->resize(page - field->x() - label->x(), field->height());
  };
  fit(FromCombo, FromLabel);
  fit(GroupEdit, FromLabel);
  fit(SubjEdit, GroupsLabel);
  fit(OrgEdit, SubjectLabel);
  fit(CCEdit, BodyLabel);
  fit(ReplyEdit, OrgLabel);
  fit(SigMemo, OrgLabel);
  fit(OtherMemo, CCLabel);
  FilePanel->move(width() - FilePanel->width(), FilePanel->y());
}

bool TComposerWindow::event(QEvent* event) {
  if (event->type() == QEvent::User) {
    WMUser();
    return true;
  }
  return QWidget::event(event);
}

void TComposerWindow::PostUserMessage() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

bool TComposerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    int key = keyEvent->key();
    FormKeyDown(key, keyEvent->modifiers());
    if (key == 0) return true;
  } else if (event->type() == QEvent::Resize && (watched == StandardPage || watched == BodyPanel)) {
    FormResize();
  } else if (event->type() == QEvent::Show && watched == InformationPage) {
    SizeInformationPage();
  }
  return QWidget::eventFilter(watched, event);
}

void TComposerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring from the task bar is not showing the window again.
  if (!event->spontaneous()) FormShow();
}

void TComposerWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

void TComposerWindow::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  emit Closed();
}

void TComposerWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignControls();
  FormResize();
}

bool TComposerWindow::FormCloseQuery() { return FLifecycle->MayClose(); }

bool TComposerWindow::EditorRunning() const { return BodyCommands && BodyCommands->Editor().Running(); }

std::vector<std::string> ProgramParams() { return MessageFileArguments(QCoreApplication::arguments()); }

TNewsTarget ProgramNewsTarget() { return NewsTargetArgument(QCoreApplication::arguments()); }

void TComposerWindow::CreateParts() {
  const TInfoLinks links = CreateInfoLinks(InformationPage);
  WebSiteLink = links.WebSiteLink;
  SupportLink = links.SupportLink;
  URLMenu = links.URLMenu;
  FSenders = std::make_unique<TComposerSenders>(*FromCombo, *OrgEdit, *ReplyEdit, *SigMemo, [this] { UpdateCommandState(); });
  // Alt shortcuts and the link menu's keys by physical key under any layout.
  LayoutShortcuts = Named(new TLayoutShortcuts(this), "LayoutShortcuts");
  Spelling = Named(new TComposerSpelling(BodyMemo, SubjEdit, tr(kBodyPlaceholder), tr(kSubjectPlaceholder), this), "Spelling");
  BodyCommands =
      Named(new TBodyCommands(BodyMemo, [this](const std::string& note) { ShowStatusNote(note); }, this), "BodyCommands");
  Spelling->SetBodyCommands({BodyCommands->RewrapAction(), BodyCommands->EditAction()});
  // One request at a time: the outbox waits while a flow or a question is up.
  FOutbox = new TOutboxFlow([this] { return FPosting->Busy() || ProgressDialog() || QApplication::activeModalWidget(); }, this);
  connect(FOutbox, &TOutboxFlow::WaitingChanged, this, &TComposerWindow::ShowWaiting);
  FChecks = new TSendChecks(*this, this);
  FPosting = new TPostingFlow(*this, *FSenders, FRecovery, *FOutbox, *FChecks, this);
  FAccount = new TAccountCheck(this);
  // Declining the sign-up page ends the program, through the close query.
  connect(FAccount, &TAccountCheck::Declined, this, &QWidget::close);
  FLifecycle = new TComposerLifecycle(*this, {FMessageFiles, *FSenders, FRecovery, *FAccount, *FOutbox, FFollowups}, this);
}

void TComposerWindow::SizeInformationPage() {
  for (QLabel* label : {VersionLabel, static_cast<QLabel*>(WebSiteLink), static_cast<QLabel*>(SupportLink)}) label->adjustSize();
}

void TComposerWindow::ShowWaiting(int waiting) {
  OutboxLabel->setText(waiting > 0 ? tr("Outbox: %1").arg(waiting) : QString());
  OutboxLabel->setToolTip(tr("Messages in the outbox, sent when Corvalen can be reached"));
  OutboxLabel->setVisible(waiting > 0);
}

void TComposerWindow::FormShow() {
  // Answered by the window manager while the settings are read.
  RequestWindowManagerFrame(this);
  FLifecycle->Shown(Params);
  // Handled once the window is on screen.
  PostUserMessage();
}

void TComposerWindow::WMUser() {
  FLifecycle->OnScreen(NewsTarget);
  // Until the window manager's expose, a few milliseconds on, the window waits.
  if (isVisible() && windowHandle() && !windowHandle()->isExposed()) PrepareFirstPaint(this);
}

void TComposerWindow::FormHide() { FLifecycle->Hidden(); }

void TComposerWindow::PlaceOnScreen() {
  // The layout's place and size are the frame's, which is known only now that
  // the window has a handle; centred, it is the place used when none was saved.
  SetOuterBounds(this, QRect(kLayoutLeft, kLayoutTop, kLayoutWidth, kLayoutHeight));
  // Grown with its fonts before it is centred, so that all of it is on screen.
  ApplyFonts();
  CenterOnScreen(this);
  RestoreFormPlacement(this);
  FormResize();
}

void TComposerWindow::SavePlacement() { SaveFormPlacement(this); }

// The window opens in From with its text selected, so typing replaces the
// placeholder; Qt's combo selects only when tabbed into.
void TComposerWindow::EnterFrom() {
  FromCombo->setFocus();
  FromCombo->lineEdit()->selectAll();
}

void TComposerWindow::BodyCaretBelow() {
  BodyMemo->setFocus();
  BodyMemo->moveCursor(QTextCursor::End);
}

void TComposerWindow::ApplyFonts() {
  const TPMConfig& config = ProgramConfig();
  // The fields, buttons, pages and status bar follow the window's font.
  ApplyFont(this, config.EntryFont);
  ApplyFont(BodyMemo, config.MsgFont);
  ApplyFont(SigMemo, config.MsgFont);
  for (QLabel* label : findChildren<QLabel*>()) {
    // Status panels are labels of the status bar, not of the window.
    if (label->parent() == StatusBar || Tag(label) == -1) continue;
    ApplyFont(label, config.TitleFont);
  }
  ScaleLayout();
  UpdateMinimumSize();
}

void TComposerWindow::SentButtonClick() {
  if (!FSentWindow) FSentWindow = new TSentWindow(*this, *this, *FPosting);
  FSentWindow->Refresh();
  FSentWindow->show();
  FSentWindow->raise();
  FSentWindow->activateWindow();
}
