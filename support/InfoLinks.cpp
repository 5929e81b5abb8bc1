#include "BuildConfig.h"
#include "support/InfoLinks.h"

#include <QAction>
#include <QFont>

#include "support/Controls.h"
#include "support/DialogSeam.h"
#include "support/QtText.h"

TLinkMenu::TLinkMenu(QWidget* parent) : QMenu(parent) {
  N1 = addAction(QStringLiteral("Open..."));
  N2 = addAction(QStringLiteral("Copy URL"));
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
  label->setText(QString::fromUtf8(caption));
  label->setToolTip(QString::fromUtf8(hint));
  label->URL = url;
  label->OnOpenFailed = [failure](TURLLabel*) { ShowErrorBox(failure); };
  label->move(6, top);
  label->adjustSize();
  return label;
}

}  // namespace

TInfoLinks CreateInfoLinks(QWidget* page) {
  TInfoLinks links;
  links.WebSiteLink = MakeLink(page, "WebSiteLink", 28, "Tavimere Software on the Web...", MakerWebSite(),
                             "Opens Tavimere Web-site...", "Failed to launch a default browser");
  links.SupportLink = MakeLink(page, "SupportLink", 52, "E-mail to support...", "mailto:" + SupportEmail(), "Opens mailer...",
                             "Failed to launch a default mailer");
  links.URLMenu = new TLinkMenu(page);
  links.URLMenu->setObjectName(QStringLiteral("URLMenu"));
  links.URLMenu->Attach(links.WebSiteLink);
  links.URLMenu->Attach(links.SupportLink);
  return links;
}
