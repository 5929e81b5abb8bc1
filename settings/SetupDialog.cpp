/*
 * Shows the setup dialog and copies its result into the program configuration. ExecuteSetup fills
 * a TSetupDialog from ProgramConfig(), runs it, and writes back only after OK with a change. The
 * font buttons edit the working copy FConfig, while the proxy choice, proxy server and service
 * address stay in their widgets until ExecuteSetup reads them. FChanged collects edits, and
 * showEvent clears it through FormShow, so values filled in before exec() do not count. The
 * controls have fixed positions, which GrowWithFont adapts to the entry font. UseDesktopFonts
 * stands apart and renews the fonts still marked as the desktop's.
 */
#include "settings/SetupDialog.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <memory>

#include "BuildConfig.h"
#include "settings/ServiceHost.h"
#include "support/DialogSeam.h"
#include "support/Font.h"
#include "support/QtText.h"
#include "support/QtString.h"
#include "support/core/MiscUtils.h"
#include "support/core/StrUtils.h"
#include "support/core/Texts.h"

TSetupDialog::TSetupDialog(QWidget* parent) : QDialog(parent) {
  CreateControls();
  FormCreate();
}

TSetupDialog::~TSetupDialog() { FormDestroy(); }

void TSetupDialog::CreateControls() {
  setObjectName("Form6");
  setWindowTitle(tr("Setup"));
  setFixedSize(320, 384);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto button = [](QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, 75, 25);
    // Enter presses the focused button; elsewhere it presses OK.
    b->setAutoDefault(true);
    return b;
  };

  OkButton = button(this, "OkButton", tr("OK"), 152, 352);
  OkButton->setDefault(true);
  CancelButton = button(this, "CancelButton", tr("Cancel"), 232, 352);

  FontsGroup = new QGroupBox(tr(" &Fonts "), this);
  FontsGroup->setObjectName("FontsGroup");
  FontsGroup->setGeometry(8, 8, 297, 129);
  FontsLabel = new QLabel(tr("Use these buttons to change appropriate fonts"), FontsGroup);
  FontsLabel->setObjectName("FontsLabel");
  FontsLabel->setGeometry(104, 24, 161, 89);
  FontsLabel->setAlignment(Qt::AlignCenter);
  FontsLabel->setWordWrap(true);
  MessageFontButton = button(FontsGroup, "MessageFontButton", tr("&Message..."), 16, 24);
  TitlesFontButton = button(FontsGroup, "TitlesFontButton", tr("&Titles..."), 16, 56);
  OtherFontButton = button(FontsGroup, "OtherFontButton", tr("&Other..."), 16, 88);

  ProxyGrp = new QGroupBox(tr(" &Proxy "), this);
  ProxyGrp->setObjectName("ProxyGrp");
  ProxyGrp->setGeometry(8, 152, 297, 121);
  ProxyButtons = new QButtonGroup(this);
  static const char* const kChoices[3] = {QT_TR_NOOP("Do not use proxy"), QT_TR_NOOP("Use proxy"),
                                          QT_TR_NOOP("Use system proxy settings")};
  for (int i = 0; i < 3; ++i) {
    ProxyChoice[i] = new QRadioButton(tr(kChoices[i]), ProxyGrp);
    ProxyChoice[i]->setObjectName(QString("ProxyChoice%1").arg(i));
    // Three rows spread over the group below its caption, as a radio group lays them out.
    ProxyChoice[i]->setGeometry(8, 24 + i * 32, 90 + (i == 1 ? 0 : 180), 24);
    // The id given here is the number ProxyIndex() returns and ExecuteSetup moves to and from
    // AccessType, so the order of the choices must stay.
    ProxyButtons->addButton(ProxyChoice[i], i);
  }

  // On the group's area, to the right of the middle choice.
  ProxyEdit = new QLineEdit(this);
  ProxyEdit->setObjectName("ProxyEdit");
  // The field is a child of the dialog and uses its coordinates: the middle choice is at y 56 in a
  // group at y 152, which makes 208.
  ProxyEdit->setGeometry(104, 208, 193, 24);
  ProxyEdit->raise();
  ProxyEdit->setAccessibleName(tr("Proxy server"));

  ServiceGrp = new QGroupBox(tr(" Posting &service "), this);
  ServiceGrp->setObjectName("ServiceGrp");
  ServiceGrp->setGeometry(8, 280, 297, 57);
  ServiceEdit = new QLineEdit(ServiceGrp);
  ServiceEdit->setObjectName("ServiceEdit");
  ServiceEdit->setGeometry(8, 24, 281, 24);
  ServiceEdit->setPlaceholderText(PELLOMAR_SERVICE_DEFAULT);
  ServiceEdit->setToolTip(tr("https://host[:port], http://host[:port] or host[:port] (HTTPS unless on this machine)"));
  // The group's title is not announced as the field's name.
  ServiceEdit->setAccessibleName(tr("Posting service"));

  setTabOrder(OkButton, CancelButton);
  setTabOrder(CancelButton, MessageFontButton);
  setTabOrder(MessageFontButton, TitlesFontButton);
  setTabOrder(TitlesFontButton, OtherFontButton);
  setTabOrder(OtherFontButton, ProxyChoice[0]);
  setTabOrder(ProxyChoice[0], ProxyChoice[1]);
  setTabOrder(ProxyChoice[1], ProxyChoice[2]);
  setTabOrder(ProxyChoice[2], ProxyEdit);
  setTabOrder(ProxyEdit, ServiceEdit);

  connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(MessageFontButton, &QPushButton::clicked, this, [this] { MessageFontButtonClick(); });
  connect(TitlesFontButton, &QPushButton::clicked, this, [this] { TitlesFontButtonClick(); });
  connect(OtherFontButton, &QPushButton::clicked, this, [this] { OtherFontButtonClick(); });
  connect(ProxyButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    // A change of choice toggles two buttons, one off and one on; only the one turned on is acted
    // on.
    if (!checked) return;
    UpdateProxyTabStop();
    ProxyGrpClick();
  });
  UpdateProxyTabStop();
  connect(ProxyEdit, &QLineEdit::textChanged, this, [this] { ProxyEditChange(); });
  connect(ServiceEdit, &QLineEdit::textChanged, this, [this] { ServiceEditChange(); });
  FLayout = std::make_unique<TGrowingLayout>(this);
}

void TSetupDialog::GrowWithFont() {
  setFixedSize(FLayout->Apply());
  const double k = FLayout->Scale();
  if (k == 1.0) return;
  // The proxy field lies on the group's area, beside the middle choice, and
  // ends where the group's other controls end.
  const QRect choice = ProxyChoice[1]->geometry().translated(ProxyGrp->pos());
  // The gap of 6 grows with the scale: a choice at x 24 with width 135 and k 1.5 puts the left
  // edge at 168 or further right.
  const int left = std::max(ProxyEdit->x(), choice.x() + choice.width() + qRound(6 * k));
  const int right = ProxyGrp->x() + ProxyGrp->width() - qRound(8 * k);
  // The field is centred on the choice's height, and is at least as wide as it is high even when a
  // long caption leaves no room.
  ProxyEdit->setGeometry(left, choice.center().y() - ProxyEdit->height() / 2, std::max(right - left, ProxyEdit->height()),
                         ProxyEdit->height());
}

void TSetupDialog::FormCreate() { FConfig = std::make_unique<TPMConfig>(); }

void TSetupDialog::FormDestroy() { FConfig.reset(); }

int TSetupDialog::ProxyIndex() const { return ProxyButtons->checkedId(); }

void TSetupDialog::SetProxyIndex(int index) {
  if (index >= 0 && index < 3) {
    ProxyChoice[index]->setChecked(true);
  } else if (QAbstractButton* b = ProxyButtons->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // for a moment.
    ProxyButtons->setExclusive(false);
    b->setChecked(false);
    ProxyButtons->setExclusive(true);
    // The toggle handler ignores a button going off, so the tab stop is renewed here and falls to
    // the first choice.
    UpdateProxyTabStop();
  }
}

void TSetupDialog::UpdateProxyTabStop() {
  // The choices are one tab stop, the selected one (the first while none is);
  // the arrow keys move between them. Qt would stop on the last focused one.
  const int stop = std::max(ProxyIndex(), 0);
  // ClickFocus leaves the other choices out of the Tab chain but still lets a mouse click focus
  // them.
  for (int i = 0; i < 3; ++i) ProxyChoice[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void TSetupDialog::showEvent(QShowEvent* event) {
  // A spontaneous show, such as a restore from minimised, must not clear FChanged or move the
  // window.
  if (!event->spontaneous()) {
    // Comes before the move, because GrowWithFont may change the size that is being centred.
    FormShow();
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
      move(s->geometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
  QDialog::showEvent(event);
}

void TSetupDialog::FormShow() {
  // The live configuration's font: a font just chosen here shows next time.
  ApplyFont(this, ProgramConfig().EntryFont);
  GrowWithFont();
  // When no choice is selected, no toggle has called this yet, so the field gets its state here.
  UpdateProxyEdit();
  FChanged = false;
}

void TSetupDialog::OkButtonClick() {
  // A named proxy without a name would post nowhere: the user is told why.
  if (ProxyIndex() == 1 && !IsNonBlank(FromQ(ProxyEdit->text()))) {
    ShowErrorBox(TrText("ProgramConfig", kEmptyProxyText));
    ProxyEdit->setFocus();
    return;
  }
  const std::string service = FromQ(ServiceEdit->text());
  // A blank address is accepted and stands for the default; only text that is there and does not
  // parse is refused. Returning without accept() keeps the dialog open with its contents.
  if (IsNonBlank(service) && !ParseServiceAddress(service).Valid) {
    ShowErrorBox(TrText("ServiceHost", kBadServiceAddressText));
    ServiceEdit->setFocus();
    return;
  }
  accept();
}

void TSetupDialog::ProxyGrpClick() {
  FChanged = true;
  UpdateProxyEdit();
}

void TSetupDialog::EditFont(TFont& font, bool& fromDesktop) {
  // The chooser works on a copy, so cancelling leaves the font and its desktop flag as they were.
  TFont chosen = font;
  if (!Dialogs().ChooseFont(chosen)) return;
  font = chosen;
  // The user's choice, kept from now on.
  fromDesktop = false;
  FChanged = true;
}

void TSetupDialog::UpdateProxyEdit() {
  const bool enabled = ProxyIndex() == 1;
  // Only "Use proxy", choice 1, opens the field. Its text stays while it is disabled, and
  // ExecuteSetup reads it whichever choice is selected.
  ProxyEdit->setEnabled(enabled);
  QPalette pal = ProxyEdit->palette();
  pal.setColor(QPalette::Base, ToQColor(enabled ? clWindow : clBtnFace));
  ProxyEdit->setPalette(pal);
}

void UseDesktopFonts(TPMConfig& config) {
  const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (config.MsgFontFromDesktop) config.MsgFont = FromQFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), config.MsgFont);
  if (config.EntryFontFromDesktop) config.EntryFont = FromQFont(general, config.EntryFont);
  if (config.TitleFontFromDesktop) {
    config.TitleFont = FromQFont(general, config.TitleFont);
    // Set after the assignment, which replaces the whole font, style included.
    config.TitleFont.Style |= fsBold;
  }
}

bool ExecuteSetup() {
  auto dialog = std::make_unique<TSetupDialog>();
  dialog->Config().Assign(ProgramConfig());
  dialog->SetProxyIndex(ProgramConfig().AccessType);
  dialog->ProxyEdit->setText(ToQ(ProgramConfig().ProxyServer()));
  dialog->ServiceEdit->setText(ToQ(ProgramConfig().ServiceHost));
  const bool ok = dialog->exec() == QDialog::Accepted;
  const bool result = ok && dialog->Changed();
  if (result) {
    // Assign comes first because it brings in the whole working copy; the proxy and service values
    // taken from the widgets must land on top of it.
    ProgramConfig().Assign(dialog->Config());
    const int index = dialog->ProxyIndex();
    // With nothing selected the index is -1, and AccessType keeps the value Assign gave it.
    if (index >= 0 && index <= 2) ProgramConfig().AccessType = static_cast<std::uint8_t>(index);
    ProgramConfig().SetProxyServer(FromQ(dialog->ProxyEdit->text()));
    // Blanks around the address are cut, so a field holding only spaces is stored as empty, which
    // means the default.
    ProgramConfig().ServiceHost = Trim(FromQ(dialog->ServiceEdit->text()));
  }
  return result;
}
