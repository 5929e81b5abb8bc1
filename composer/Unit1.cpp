#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTextDocument>

#include "Application.h"
#include "Entry.h"
#include "MiscUtils.h"
#include "QtText.h"

namespace {

constexpr int kPanel1Height = 183;
constexpr int kPageControlHeight = 162;
constexpr int kPanel3Height = 36;
constexpr int kPanel4Width = 164;

QFont ArialFont(bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  f.setBold(bold);
  return f;
}

// A bold label at its place whose mnemonic focuses `buddy`.
QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top, QWidget* buddy) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setFont(ArialFont(true));
  if (buddy) label->setBuddy(buddy);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, const char* hint, int left, int top) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setToolTip(QString::fromLatin1(hint));
  button->setGeometry(left, top, 75, 25);
  return button;
}

template <class T>
T* Place(T* control, const char* hint, int left, int top, int width, int height) {
  control->setToolTip(QString::fromLatin1(hint));
  control->setGeometry(left, top, width, height);
  return control;
}

// Length of FormEncode(ToCrLf(text)) for a memo's raw text, without building
// either: this runs on every keystroke in the body.
std::size_t EncodedSize(const QString& text) {
#if defined(Q_OS_UNIX)
  // Here the local 8-bit encoding is UTF-8.
  const auto& table = FormEncodeTable();
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* end = p + text.size();
  std::size_t n = 0;
  for (; p < end; ++p) {
    const char16_t c = *p;
    if (c < 0x80) n += c == u'\n' ? 6 : table[c].size();  // LF stands for CR LF
    else if (c < 0x800) n += 6;
    else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) n += 6;
    else if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
      n += 12;
      ++p;
    } else {
      n += 9;  // a lone surrogate goes out as U+FFFD, three bytes too
    }
  }
  return n;
#else
  QString plain = text;
  plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
  return FormEncodedLength(ToCrLf(plain));
#endif
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Pellomar!"));
  setFont(ArialFont(false));
  move(54, 21);
  resize(520, 420);
  CreateControls();
  ConnectHandlers();
  // Keys reach the window before its controls (Esc).
  qApp->installEventFilter(this);

  // The application-wide failure and hint handlers.
  if (auto* app = Application()) {
    app->OnException = AppException;
    app->OnHint = AppHint;
  }
  CreateParts();
  AlignControls();
  FormResize();
  FromCombo->setFocus();
}

TForm1::~TForm1() {
  DestroyParts();
  if (auto* app = Application()) {
    app->OnException = nullptr;
    app->OnHint = nullptr;
  }
}

void TForm1::CreateControls() {
  Panel1 = new TPanel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));

  PageControl1 = new QTabWidget(Panel1);
  PageControl1->setTabPosition(QTabWidget::South);

  TabSheet1 = new QWidget;
  PageControl1->addTab(TabSheet1, QStringLiteral("Standard"));
  FromCombo = Place(new TComboBox(TabSheet1), kFromPlaceholder, 96, 2, 385, 24);
  GroupEdit = Place(new TEdit(TabSheet1), kGroupsPlaceholder, 96, 34, 385, 24);
  GroupEdit->AutoSelect = false;
  SubjEdit = Place(new TEdit(TabSheet1), kSubjectPlaceholder, 96, 66, 383, 24);
  OrgEdit = Place(new TEdit(TabSheet1), "Type in a name of your organization", 96, 99, 383, 24);
  Label1 = MakeLabel(TabSheet1, "&From:", 6, 4, FromCombo);
  Label2 = MakeLabel(TabSheet1, "&Groups:", 6, 36, GroupEdit);
  Label3 = MakeLabel(TabSheet1, "Sub&ject:", 6, 68, SubjEdit);
  Label5 = MakeLabel(TabSheet1, "&Organization:", 6, 101, OrgEdit);

  TabSheet2 = new QWidget;
  PageControl1->addTab(TabSheet2, QStringLiteral("Additional"));
  CCEdit = Place(new TEdit(TabSheet2), "Type in an address to send carbon-copy of this message", 96, 2, 383, 24);
  ReplyEdit = Place(new TEdit(TabSheet2), "Type in an address to send replies to this message", 96, 34, 383, 24);
  OtherMemo = Place(new TMemo(TabSheet2), "Type in any other headers to appear in your message", 96, 67, 383, 51);
  OtherMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Label6 = MakeLabel(TabSheet2, "&CC:", 6, 4, CCEdit);
  Label7 = MakeLabel(TabSheet2, "&Reply-To:", 6, 36, ReplyEdit);
  Label8 = MakeLabel(TabSheet2, "&Other:", 6, 68, OtherMemo);

  TabSheet3 = new QWidget;
  PageControl1->addTab(TabSheet3, QStringLiteral("Signature"));
  SigMemo = Place(new TMemo(TabSheet3), "Type in a text to add to the message", 96, 2, 383, 116);
  SigMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SigMemo->setFont(ArialFont(false));
  Label9 = MakeLabel(TabSheet3, "S&ignature:", 6, 4, SigMemo);

  TabSheet4 = new QWidget;
  PageControl1->addTab(TabSheet4, QStringLiteral("Information"));
  Label10 = MakeLabel(TabSheet4, "Pellomar 1.0", 6, 4, nullptr);
  SetTag(Label10, -1);
  PageControl1->setCurrentWidget(TabSheet1);

  Panel2 = new TPanel(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Memo1 = Place(new TMemo(Panel2), "Type in a text of your message", 0, 0, 100, 100);
  QFont courier(QStringLiteral("Courier New"));
  courier.setPixelSize(13);
  courier.setStyleHint(QFont::TypeWriter);
  Memo1->setFont(courier);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (TMemo* memo : {OtherMemo, SigMemo}) {
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  Label4 = MakeLabel(Panel1, "&Message body", 8, 166, Memo1);

  Panel3 = new TPanel(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  PreviewBtn = MakeButton(Panel3, "&Preview...", "Preview complete message via Corvalen...", 8, 7);
  SendBtn = MakeButton(Panel3, "&Send!", "Send a message to Corvalen!", 85, 7);
  SigCheck = Place(new QCheckBox(QStringLiteral("Add signature"), Panel3), "Check to add your signature to this message",
                   168, 11, 177, 17);
  SigCheck->setChecked(true);
  Panel4 = new TPanel(Panel3);
  Button1 = MakeButton(Panel4, "S&etup...", "Setup various program options...", 2, 7);
  Button3 = MakeButton(Panel4, "E&xit", "Exit the program", 82, 7);

  StatusBar1 = new TStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->AddPanel(200);
  StatusBar1->AddPanel(75, Qt::AlignCenter);
  StatusBar1->AddPanel(50);

  Panel5 = new TPanel(this);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  Panel5->setGeometry(322, 141, 167, 41);
  Button2 = MakeButton(Panel5, "S&ave...", "Save a message...", 4, 8);
  Button4 = MakeButton(Panel5, "&Load...", "Load a message...", 84, 8);
  // Sits on the row of the "Message body" label, over the first panel.
  Panel5->raise();

  QWidget* order[] = {FromCombo, GroupEdit, SubjEdit, OrgEdit, CCEdit,  ReplyEdit, OtherMemo, SigMemo,
                      Memo1,     PreviewBtn, SendBtn, SigCheck, Button1, Button3,   Button2,   Button4};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TForm1::ConnectHandlers() {
  connect(FromCombo, &QComboBox::editTextChanged, this, [this] { FromComboChange(); });
  connect(FromCombo, qOverload<int>(&QComboBox::activated), this, [this] { FromComboClick(); });
  connect(GroupEdit, &QLineEdit::textChanged, this, [this] { GroupEditChange(); });
  connect(SubjEdit, &QLineEdit::textChanged, this, [this] { FromComboChange(); });
  connect(OrgEdit, &QLineEdit::textChanged, this, [this] { OrgEditChange(); });
  connect(CCEdit, &QLineEdit::textChanged, this, [this] { CCEditChange(); });
  connect(ReplyEdit, &QLineEdit::textChanged, this, [this] { ReplyEditChange(); });
  connect(OtherMemo, &QPlainTextEdit::textChanged, this, [this] { OtherMemoChange(); });
  connect(SigMemo, &QPlainTextEdit::textChanged, this, [this] { OtherMemoChange(); });
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
  for (TEdit* edit : {GroupEdit, SubjEdit, OrgEdit, CCEdit, ReplyEdit}) {
    edit->OnClick = edit->OnEnter = [this, edit] { GroupEditClick(edit); };
  }
  for (TMemo* memo : {OtherMemo, SigMemo, Memo1}) {
    memo->OnClick = memo->OnEnter = [this, memo] { GroupEditClick(memo); };
  }
  connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
  connect(SendBtn, &QPushButton::clicked, this, [this] { SendBtnClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  // The fields follow the page's width, which the page control sets in its own time.
  TabSheet1->installEventFilter(this);
  Panel2->installEventFilter(this);
}

void TForm1::SetModified(bool value) {
  if (value == FModified) return;
  FModified = value;
  UpdateCommandState();
}

void TForm1::UpdateCommandState() {
  const std::string from = FromCombo->Text();
  const std::string groups = GroupEdit->Text();
  const std::string subject = SubjEdit->Text();
  // The raw text saves a pass over a long body; its breaks are counted as CR LF below.
  const QString body = Memo1->document()->toRawText();
  const bool ready = IsNonBlank(from) && IsNonBlank(groups) && IsNonBlank(subject) &&
                     from != kFromPlaceholder && groups != kGroupsPlaceholder && subject != kSubjectPlaceholder &&
                     body != QLatin1String(kBodyPlaceholder);
  PreviewBtn->setEnabled(ready);
  SendBtn->setEnabled(ready);
  StatusBar1->SetPanelText(1, FModified ? "Modified" : "");
  StatusBar1->SetPanelText(0, "Message size: " + std::to_string(EncodedSize(body)) + " byte(s)");
}

TMessageTexts TForm1::MessageTexts() const {
  TMessageTexts t;
  t.From = FromCombo->Text();
  t.Groups = GroupEdit->Text();
  t.Subject = SubjEdit->Text();
  t.Organization = OrgEdit->Text();
  t.CC = CCEdit->Text();
  t.ReplyTo = ReplyEdit->Text();
  t.Signature = SigMemo->Text();
  t.OtherHeaders = OtherMemo->Text();
  t.Body = Memo1->Text();
  return t;
}

void TForm1::SetMessageTexts(const TMessageTexts& texts, bool withHeaders) {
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
  Memo1->SetText(texts.Body);
}

void TForm1::ResetPlaceholders() {
  FromCombo->SetText(kFromPlaceholder);
  GroupEdit->SetText(kGroupsPlaceholder);
  SubjEdit->SetText(kSubjectPlaceholder);
  // Never a placeholder here: it would be sent as the organization.
  OrgEdit->SetText("");
  Memo1->SetText(kBodyPlaceholder);
}

int TForm1::GroupCount() { return FGroups.GroupCount(); }

std::string TForm1::GroupAt(int index) { return FGroups.GroupAt(index); }

TPostFields TForm1::PostFields() const {
  TPostFields f;
  f.From = FromCombo->Text();
  f.Subject = SubjEdit->Text();
  f.Organization = OrgEdit->Text();
  f.Body = Memo1->Text();
  if (SigCheck->isChecked()) f.Signature = SigMemo->Text();
  return f;
}

std::string TForm1::MakePostRequest(std::string_view newsgroups, bool preview) const {
  return ::MakePostRequest(PostFields(), newsgroups, preview);
}

std::string TForm1::MakePreviewRequest() { return ::MakePreviewRequest(FGroups, PostFields()); }

void TForm1::FromComboChange() {
  SetModified(true);
  UpdateCommandState();
}

void TForm1::GroupEditChange() {
  ClearGroups();
  SetModified(true);
  UpdateCommandState();
}

void TForm1::OrgEditChange() {
  SetModified(true);
  UpdateCommandState();
}

void TForm1::Memo1Change() {
  SetModified(true);
  UpdateCommandState();
}

void TForm1::CCEditChange() { SetModified(true); }
void TForm1::ReplyEditChange() { SetModified(true); }
void TForm1::OtherMemoChange() { SetModified(true); }

void TForm1::GroupEditClick(QWidget* sender) {
  if (auto* edit = qobject_cast<TEdit*>(sender)) {
    if (!edit->Modified()) edit->selectAll();
  } else if (auto* memo = qobject_cast<TMemo*>(sender)) {
    if (!memo->Modified()) memo->SelectAll();
  }
}

void TForm1::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_Escape && !(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
    key = 0;
    close();
  }
}

void TForm1::Button3Click() { close(); }

void TForm1::AlignControls() {
  const int w = width();
  const int statusHeight = StatusBar1->sizeHint().height();
  Panel1->setGeometry(0, 0, w, kPanel1Height);
  PageControl1->setGeometry(0, 0, w, kPageControlHeight);
  StatusBar1->setGeometry(0, height() - statusHeight, w, statusHeight);
  Panel3->setGeometry(0, height() - statusHeight - kPanel3Height, w, kPanel3Height);
  Panel4->setGeometry(w - kPanel4Width, 0, kPanel4Width, kPanel3Height);
  Panel2->setGeometry(0, kPanel1Height, w, std::max(0, Panel3->y() - kPanel1Height));
}

void TForm1::FormResize() {
  const int left = Label4->x();
  Memo1->setGeometry(left, Memo1->y(), Panel2->width() - 2 * left, Panel2->height() - 2 * Memo1->y());
  const int page = TabSheet1->width();
  const auto fit = [page](QWidget* field, const QLabel* label) {
    field->resize(page - field->x() - label->x(), field->height());
  };
  fit(FromCombo, Label1);
  fit(GroupEdit, Label1);
  fit(SubjEdit, Label2);
  fit(OrgEdit, Label3);
  fit(CCEdit, Label4);
  fit(ReplyEdit, Label5);
  fit(SigMemo, Label5);
  fit(OtherMemo, Label6);
  Panel5->move(width() - Panel5->width(), Panel5->y());
}

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::User) {
    WMUser();
    return true;
  }
  return QWidget::event(event);
}

void TForm1::PostUserMessage() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    int key = keyEvent->key();
    FormKeyDown(key, keyEvent->modifiers());
    if (key == 0) return true;
  } else if (event->type() == QEvent::Resize && (watched == TabSheet1 || watched == Panel2)) {
    FormResize();
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restoring from the task bar is not showing the window again.
  if (!event->spontaneous()) FormShow();
}

void TForm1::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  emit Closed();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignControls();
  FormResize();
}
