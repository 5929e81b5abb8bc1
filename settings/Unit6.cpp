/*
 * Lets the user edit fonts and the proxy choice in a fixed-size modal dialog. ExecuteSetup fills a
 * TForm6 from ProgramConfig(), runs it, and copies the result back only after OK with a change.
 * FConfig holds the working copy that Cancel throws away, while the proxy choice and server stay
 * in their widgets until they are read. Showing the dialog runs FormShow, which clears FChanged
 * after the fields have been filled, so only later edits count.
 */
#include "Unit6.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

#include <memory>

#include "DialogSeam.h"
#include "QtText.h"

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
  CreateControls();
  FormCreate();
}

TForm6::~TForm6() { FormDestroy(); }

void TForm6::CreateControls() {
  setObjectName("Form6");
  setWindowTitle("Setup");
  setFixedSize(320, 320);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto button = [](QWidget* parent, const char* name, const char* text, int x, int y) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, 75, 25);
    // With autoDefault off, Enter presses OK, the default button, whichever button has the focus.
    b->setAutoDefault(false);
    return b;
  };

  Button1 = button(this, "Button1", "OK", 152, 288);
  Button1->setDefault(true);
  Button2 = button(this, "Button2", "Cancel", 232, 288);

  GroupBox1 = new QGroupBox(" &Fonts ", this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 8, 297, 129);
  Label1 = new QLabel("Use these buttons to change appropriate fonts", GroupBox1);
  Label1->setObjectName("Label1");
  Label1->setGeometry(104, 24, 161, 89);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Button3 = button(GroupBox1, "Button3", "&Message...", 16, 24);
  Button5 = button(GroupBox1, "Button5", "&Titles...", 16, 56);
  Button4 = button(GroupBox1, "Button4", "&Other...", 16, 88);

  ProxyGrp = new QGroupBox(" &Proxy ", this);
  ProxyGrp->setObjectName("ProxyGrp");
  ProxyGrp->setGeometry(8, 152, 297, 121);
  ProxyButtons = new QButtonGroup(this);
  static const char* const kChoices[3] = {"Do not use proxy", "Use proxy", "Use IE configuration defaults"};
  for (int i = 0; i < 3; ++i) {
    ProxyChoice[i] = new QRadioButton(kChoices[i], ProxyGrp);
    ProxyChoice[i]->setObjectName(QString("ProxyChoice%1").arg(i));
    // Three rows spread over the group below its caption, as a radio group lays them out.
    ProxyChoice[i]->setGeometry(8, 24 + i * 32, 90 + (i == 1 ? 0 : 180), 24);
    // The ids 0, 1 and 2 are the values ExecuteSetup moves to and from AccessType.
    ProxyButtons->addButton(ProxyChoice[i], i);
  }

  // On the group's area, to the right of the middle choice.
  ProxyEdit = new QLineEdit(this);
  ProxyEdit->setObjectName("ProxyEdit");
  // These are the dialog's coordinates: 152 for the group and 56 for the middle row make 208.
  ProxyEdit->setGeometry(104, 208, 193, 24);
  ProxyEdit->raise();

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  // Button5 comes before Button4 because it stands above it, at y 56 against 88.
  setTabOrder(Button3, Button5);
  setTabOrder(Button5, Button4);
  setTabOrder(Button4, ProxyChoice[0]);
  setTabOrder(ProxyChoice[0], ProxyChoice[1]);
  setTabOrder(ProxyChoice[1], ProxyChoice[2]);
  setTabOrder(ProxyChoice[2], ProxyEdit);

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(ProxyButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    // The button going off signals too; ignoring it keeps one new selection to one call.
    if (checked) ProxyGrpClick();
  });
  connect(ProxyEdit, &QLineEdit::textChanged, this, [this] { ProxyEditChange(); });
}

void TForm6::FormCreate() { FConfig = std::make_unique<TPMConfig>(); }

void TForm6::FormDestroy() { FConfig.reset(); }

int TForm6::ProxyIndex() const { return ProxyButtons->checkedId(); }

void TForm6::SetProxyIndex(int index) {
  if (index >= 0 && index < 3) {
    ProxyChoice[index]->setChecked(true);
  } else if (QAbstractButton* b = ProxyButtons->checkedButton()) {
    // The selected button can be unchecked only while the group is not exclusive.
    ProxyButtons->setExclusive(false);
    b->setChecked(false);
    ProxyButtons->setExclusive(true);
  }
}

void TForm6::showEvent(QShowEvent* event) {
  // Only a show asked for by the program centres and initialises the dialog; a restore by the
  // window system keeps the position and the edits.
  if (!event->spontaneous()) {
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
      move(s->geometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    FormShow();
  }
  QDialog::showEvent(event);
}

void TForm6::FormShow() {
  // The live configuration's font: a font just chosen here shows next time.
  ApplyFont(this, ProgramConfig().EntryFont);
  // Called here as well as on a toggle, since a dialog with no choice selected has had no toggle.
  UpdateProxyEdit();
  FChanged = false;
}

void TForm6::ProxyGrpClick() {
  FChanged = true;
  UpdateProxyEdit();
}

void TForm6::EditFont(TFont& font) {
  // The chooser gets a copy, so a cancelled choice leaves the font and FChanged alone.
  TFont chosen = font;
  if (!Dialogs().ChooseFont(chosen)) return;
  font = chosen;
  FChanged = true;
}

void TForm6::UpdateProxyEdit() {
  // Only choice 1 uses the field; its text is kept while it is disabled.
  const bool enabled = ProxyIndex() == 1;
  ProxyEdit->setEnabled(enabled);
  QPalette pal = ProxyEdit->palette();
  pal.setColor(QPalette::Base, ToQColor(enabled ? clWindow : clBtnFace));
  ProxyEdit->setPalette(pal);
}

bool ExecuteSetup() {
  auto dialog = std::make_unique<TForm6>();
  dialog->Config().Assign(ProgramConfig());
  dialog->SetProxyIndex(ProgramConfig().AccessType);
  dialog->ProxyEdit->setText(ToQ(ProgramConfig().Proxy));
  const bool ok = dialog->exec() == QDialog::Accepted;
  const bool result = ok && dialog->Changed();
  if (result) {
    // The whole working copy goes in first; the values read from the widgets then replace its
    // older ones.
    ProgramConfig().Assign(dialog->Config());
    const int index = dialog->ProxyIndex();
    // An index of -1, for no selection, leaves AccessType as Assign set it.
    if (index >= 0 && index <= 2) ProgramConfig().AccessType = static_cast<std::uint8_t>(index);
    ProgramConfig().Proxy = FromQ(dialog->ProxyEdit->text());
  }
  return result;
}
