#pragma once
#include <QMenu>

#include "support/LinkLabel.h"

class QAction;

// The pop-up menu shared by the link labels; it acts on the label it was opened on.
class TLinkMenu : public QMenu {
  Q_OBJECT
public:
  explicit TLinkMenu(QWidget* parent = nullptr);

  QAction* N1;  // "Open...", the default item
  QAction* N2;  // "Copy URL"
  TURLLabel* PopupComponent = nullptr;

  // Makes this the label's pop-up menu.
  void Attach(TURLLabel* label);
};

// The information page's links to the maker's site and to the support mail.
struct TInfoLinks {
  TURLLabel* WebSiteLink = nullptr;
  TURLLabel* SupportLink = nullptr;
  TLinkMenu* URLMenu = nullptr;
};

// The support link's target and the maker's site, from the build settings.
std::string SupportEmail();
std::string MakerWebSite();

// Creates both labels on `page` (Tag -1: they keep their own font) and their
// menu; a failed open shows the window's own error box. They are left unsized:
// measuring their font costs a face, so the page sizes them when first shown.
TInfoLinks CreateInfoLinks(QWidget* page);
