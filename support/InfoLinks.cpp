#include "BuildConfig.h"
#include "support/InfoLinks.h"

#include <QAction>
#include <QFont>

#include "support/Controls.h"
#include "support/DialogSeam.h"
#include "support/QtText.h"
#include "support/core/Texts.h"

TLinkMenu::TLinkMenu(QWidget* parent) : QMenu(parent) {
  N1 = addAction(tr("Open..."));
  N2 = addAction(tr("Copy URL"));
  setDefaultAction(N1);
  connect(N1, &QAction::triggered, this, [this] {
    if (PopupComponent) PopupComponent->OpenURL();
  });
  connect(N2, &QAction::triggered, this, [this] {
    if (PopupComponent) PopupComponent->CopyURL();
  });
}

void TLinkMenu::Attach(TURLLabel* label) {
  label->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(label, &QWidget::customContextMenuRequested, this, [this, label](const QPoint& pos) {
    PopupComponent = label;
    popup(label->mapToGlobal(pos));
  });
}

std::string SupportEmail() { return PELLOMAR_SUPPORT_EMAIL; }
std::string MakerWebSite() { return PELLOMAR_WEBSITE; }

namespace {

TURLLabel* MakeLink(QWidget* page, const char* name, int top, const char* caption, const std::string& url, const char* hint,
                    const char* failure) {
  auto* label = new TURLLabel(page);
  label->setObjectName(QString::fromUtf8(name));
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(13);
  f.setBold(true);
  f.setUnderline(true);
  label->setFont(f);
  SetTag(label, -1);
  label->setText(ToQ(TrText("InfoLinks", caption)));
  label->setToolTip(ToQ(TrText("InfoLinks", hint)));
  label->URL = url;
  label->OnOpenFailed = [failure](TURLLabel*) { ShowErrorBox(TrText("InfoLinks", failure)); };
  label->move(6, top);
  return label;
}

}  // namespace

TInfoLinks CreateInfoLinks(QWidget* page) {
  TInfoLinks links;
  links.WebSiteLink = MakeLink(page, "WebSiteLink", 28, TEXT_NOOP("InfoLinks", "Tavimere Software on the Web..."),
                             MakerWebSite(), TEXT_NOOP("InfoLinks", "Opens Tavimere Web-site..."),
                             TEXT_NOOP("InfoLinks", "Failed to launch a default browser"));
  links.SupportLink = MakeLink(page, "SupportLink", 52, TEXT_NOOP("InfoLinks", "E-mail to support..."),
                             "mailto:" + SupportEmail(), TEXT_NOOP("InfoLinks", "Opens mailer..."),
                             TEXT_NOOP("InfoLinks", "Failed to launch a default mailer"));
  links.URLMenu = new TLinkMenu(page);
  links.URLMenu->setObjectName(QStringLiteral("URLMenu"));
  links.URLMenu->Attach(links.WebSiteLink);
  links.URLMenu->Attach(links.SupportLink);
  return links;
}
