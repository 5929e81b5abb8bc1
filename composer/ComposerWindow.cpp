#include "composer/ComposerWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>

#include "support/Application.h"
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

constexpr int kHeaderPanelHeight = 183;
constexpr int kPageControlHeight = 162;
constexpr int kCommandPanelHeight = 36;
constexpr int kProgramPanelWidth = 164;

QFont ArialFont(bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  f.setBold(bold);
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

// A bold label at its place whose mnemonic focuses `buddy`, which a screen
// reader names after it.
QLabel* MakeLabel(QWidget* parent, const QString& caption, int left, int top, QWidget* buddy) {
  auto* label = new QLabel(caption, parent);
  label->setFont(ArialFont(true));
  const QString name = ControlName(caption);
  label->setAccessibleName(name);
  if (buddy) {
    label->setBuddy(buddy);
    buddy->setAccessibleName(name);
    if (auto* combo = qobject_cast<QComboBox*>(buddy); combo && combo->lineEdit())
      combo->lineEdit()->setAccessibleName(name);
  }
  label->move(left, top);
  label->adjustSize();
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QString& hint, int left, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setToolTip(hint);
  button->setGeometry(left, top, 75, 25);
  return button;
}

template <class T>
T* Place(T* control, const QString& hint, int left, int top, int width, int height) {
  control->setToolTip(hint);
  control->setGeometry(left, top, width, height);
  return control;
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

}  // namespace

TComposerWindow::TComposerWindow(QWidget* parent) : QWidget(parent) {
  SetUpFrame();
  CreateControls();
  ConnectHandlers();
  InstallAppHandlers();
  CreateParts();
  for (QWidget* panel : {static_cast<QWidget*>(StandardPage), static_cast<QWidget*>(AdditionalPage),
                         static_cast<QWidget*>(SignaturePage), static_cast<QWidget*>(InformationPage),
                         static_cast<QWidget*>(BodyPanel), static_cast<QWidget*>(HeaderPanel),
                         static_cast<QWidget*>(CommandPanel), static_cast<QWidget*>(ProgramPanel),
                         static_cast<QWidget*>(FilePanel)})
    for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w != PageControl && w != ProgramPanel) FTable.emplace_back(w, w->geometry());
  FTableSize = size();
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
  setFont(ArialFont(false));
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
  HeaderPanel = new TPanel(this);
  HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));

  PageControl = new QTabWidget(HeaderPanel);
  PageControl->setTabPosition(QTabWidget::South);

  StandardPage = new QWidget;
  PageControl->addTab(StandardPage, tr("Standard"));
  FromCombo = Place(new TComboBox(StandardPage), tr(kFromPlaceholder), 96, 2, 385, 24);
  GroupEdit = Place(new TEdit(StandardPage), tr(kGroupsPlaceholder), 96, 34, 385, 24);
  GroupEdit->AutoSelect = false;
  SubjEdit = Place(new TEdit(StandardPage), tr(kSubjectPlaceholder), 96, 66, 383, 24);
  OrgEdit = Place(new TEdit(StandardPage), tr("Type in a name of your organization"), 96, 99, 383, 24);
  FromLabel = MakeLabel(StandardPage, tr("&From:"), 6, 4, FromCombo);
  GroupsLabel = MakeLabel(StandardPage, tr("&Groups:"), 6, 36, GroupEdit);
  SubjectLabel = MakeLabel(StandardPage, tr("Sub&ject:"), 6, 68, SubjEdit);
  OrgLabel = MakeLabel(StandardPage, tr("&Organization:"), 6, 101, OrgEdit);

  AdditionalPage = new QWidget;
  PageControl->addTab(AdditionalPage, tr("Additional"));
  CCEdit = Place(new TEdit(AdditionalPage), tr("Type in an address to send carbon-copy of this message"), 96, 2, 383, 24);
  ReplyEdit = Place(new TEdit(AdditionalPage), tr("Type in an address to send replies to this message"), 96, 34, 383, 24);
  OtherMemo = Place(new TMemo(AdditionalPage), tr("Type in any other headers to appear in your message"), 96, 67, 383, 51);
  OtherMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  CCLabel = MakeLabel(AdditionalPage, tr("&CC:"), 6, 4, CCEdit);
  ReplyLabel = MakeLabel(AdditionalPage, tr("&Reply-To:"), 6, 36, ReplyEdit);
  OtherLabel = MakeLabel(AdditionalPage, tr("&Other:"), 6, 68, OtherMemo);

  SignaturePage = new QWidget;
  PageControl->addTab(SignaturePage, tr("Signature"));
  SigMemo = Place(new TMemo(SignaturePage), tr("Type in a text to add to the message"), 96, 2, 383, 116);
  SigMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SigMemo->setFont(ArialFont(false));
  SigLabel = MakeLabel(SignaturePage, tr("S&ignature:"), 6, 4, SigMemo);

  InformationPage = new QWidget;
  PageControl->addTab(InformationPage, tr("Information"));
  VersionLabel = MakeLabel(InformationPage, QStringLiteral("Pellomar 1.0"), 6, 4, nullptr);
  SetTag(VersionLabel, -1);
  PageControl->setCurrentWidget(StandardPage);

  BodyPanel = new TPanel(this);
  BodyPanel->setObjectName(QStringLiteral("BodyPanel"));
  BodyMemo = Place(new TMemo(BodyPanel), tr("Type in a text of your message"), 0, 0, 100, 100);
  QFont courier(QStringLiteral("Courier New"));
  courier.setPixelSize(13);
  courier.setStyleHint(QFont::TypeWriter);
  BodyMemo->setFont(courier);
  FBodySize = new TEncodedSize(BodyMemo->document());
  FBodyText = new TBodyText(BodyMemo->document());
  BodyMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  BodyMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (TMemo* memo : {OtherMemo, SigMemo}) {
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  BodyLabel = MakeLabel(HeaderPanel, tr("&Message body"), 8, 166, BodyMemo);

  CommandPanel = new TPanel(this);
  CommandPanel->setObjectName(QStringLiteral("CommandPanel"));
  PreviewBtn = MakeButton(CommandPanel, tr("&Preview..."), tr("Preview complete message via Corvalen..."), 8, 7);
  SendBtn = MakeButton(CommandPanel, tr("&Send!"), tr("Send a message to Corvalen!"), 85, 7);
  SendLaterBtn = MakeButton(CommandPanel, tr("Send la&ter"), tr("Keep the message in the outbox and send it when Corvalen can be reached"),
                            162, 7);
  SigCheck = Place(new QCheckBox(tr("Add signature"), CommandPanel), tr("Check to add your signature to this message"),
                   238, 11, 110, 17);
  SigCheck->setChecked(true);
  ProgramPanel = new TPanel(CommandPanel);
  SetupButton = MakeButton(ProgramPanel, tr("S&etup..."), tr("Setup various program options..."), 2, 7);
  ExitButton = MakeButton(ProgramPanel, tr("E&xit"), tr("Exit the program"), 82, 7);

  StatusBar = new TStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  StatusBar->AddPanel(200);
  StatusBar->AddPanel(75, Qt::AlignCenter);
  StatusBar->AddPanel(50);
  OutboxLabel = new QLabel(StatusBar);
  OutboxLabel->setObjectName(QStringLiteral("OutboxLabel"));
  OutboxLabel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  StatusBar->addPermanentWidget(OutboxLabel);
  OutboxLabel->hide();
  // The window's rows are full: the sent articles open from the status bar's end.
  SentButton = new QToolButton(StatusBar);
  SentButton->setObjectName(QStringLiteral("SentButton"));
  SentButton->setText(tr("Se&nt..."));
  SentButton->setToolTip(tr("The sent articles: correct, replace or cancel one..."));
  SentButton->setAutoRaise(true);
  // No taller than the panels, so the status bar keeps its height.
  SentButton->setFixedHeight(OutboxLabel->sizeHint().height());
  StatusBar->addPermanentWidget(SentButton);

  FilePanel = new TPanel(this);
  FilePanel->setObjectName(QStringLiteral("FilePanel"));
  FilePanel->setGeometry(322, 141, 167, 41);
  SaveButton = MakeButton(FilePanel, tr("S&ave..."), tr("Save a message..."), 4, 8);
  LoadButton = MakeButton(FilePanel, tr("&Load..."), tr("Load a message..."), 84, 8);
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
  connect(FromCombo, &QComboBox::activated, this, &TComposerWindow::FromComboClick);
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
  connect(PreviewBtn, &QPushButton::clicked, this, &TComposerWindow::PreviewBtnClick);
  connect(SendBtn, &QPushButton::clicked, this, &TComposerWindow::SendBtnClick);
  connect(SendLaterBtn, &QPushButton::clicked, this, &TComposerWindow::SendLaterBtnClick);
  connect(SetupButton, &QPushButton::clicked, this, &TComposerWindow::SetupButtonClick);
  connect(ExitButton, &QPushButton::clicked, this, &TComposerWindow::ExitButtonClick);
  connect(SaveButton, &QPushButton::clicked, this, &TComposerWindow::SaveButtonClick);
  connect(LoadButton, &QPushButton::clicked, this, &TComposerWindow::LoadButtonClick);
  connect(SentButton, &QToolButton::clicked, this, &TComposerWindow::SentButtonClick);
  // The fields follow the page's width, which the page control sets in its own time.
  StandardPage->installEventFilter(this);
  BodyPanel->installEventFilter(this);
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

std::string TComposerWindow::Shown(const char* placeholder) { return FromQ(tr(placeholder)); }

void TComposerWindow::DescribePlaceholder(QWidget* field, bool holdsIt, const char* placeholder) {
  const QString note = holdsIt ? tr("Empty field; the text shown is its placeholder: %1").arg(tr(placeholder)) : QString();
  if (field->accessibleDescription() == note) return;
  field->setAccessibleDescription(note);
  if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit()) combo->lineEdit()->setAccessibleDescription(note);
}

int TComposerWindow::GroupCount() { return FGroups.GroupCount(); }

std::string TComposerWindow::GroupAt(int index) { return FGroups.GroupAt(index); }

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

std::string TComposerWindow::MakePostRequest(std::string_view newsgroups, bool preview) const {
  return ::MakePostRequest(PostFields(), newsgroups, preview);
}

std::string TComposerWindow::MakePreviewRequest() { return ::MakePreviewRequest(FGroups, PostFields()); }

void TComposerWindow::FromComboChange() {
  SetModified(true);
  UpdateCommandState();
}

void TComposerWindow::GroupEditChange() {
  ClearGroups();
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

void TComposerWindow::ExitButtonClick() { close(); }

void TComposerWindow::AlignControls() {
  const int w = width();
  const int statusHeight = StatusBar->sizeHint().height();
  const int header = qRound(kHeaderPanelHeight * FScale), command = qRound(kCommandPanelHeight * FScale);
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
      w->adjustSize();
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

void TComposerWindow::SaveButtonClick() { FMessageFiles.SaveMessage(); }

void TComposerWindow::LoadButtonClick() { FMessageFiles.LoadMessage(); }

bool TComposerWindow::FormCloseQuery() {
  // Closing ends the editor, and what it holds is lost.
  if (BodyCommands && BodyCommands->Editor().Running() &&
      AskConfirmation(TrText("ComposerWindow", TBodyCommands::kCloseWhileEditing), TMsgButtons::YesNo) != TModalResult::Yes)
    return false;
  return FMessageFiles.FormCloseQuery();
}
