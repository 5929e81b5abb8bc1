#pragma once
#include <QDialog>

#include <memory>

#include "support/Font.h"
#include "settings/ProgramConfig.h"
#include "support/GrowingLayout.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The Setup dialog: the three fonts and the proxy choice, edited on a working
// copy of the program configuration.
class TSetupDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSetupDialog(QWidget* parent = nullptr);
  ~TSetupDialog() override;

  QPushButton* OkButton;  // OK
  QPushButton* CancelButton;  // Cancel
  QGroupBox* FontsGroup;
  QLabel* FontsLabel;
  QPushButton* MessageFontButton;  // message font
  QPushButton* TitlesFontButton;  // titles font
  QPushButton* OtherFontButton;  // other font
  QGroupBox* ProxyGrp;
  QRadioButton* ProxyChoice[3];
  QButtonGroup* ProxyButtons;
  QLineEdit* ProxyEdit;
  QGroupBox* ServiceGrp;
  QLineEdit* ServiceEdit;  // the service's address; empty is the built-in one

  TPMConfig& Config() { return *FConfig; }
  bool Changed() const { return FChanged; }

  // The selected proxy choice, -1 for none.
  int ProxyIndex() const;
  void SetProxyIndex(int index);

  void FormShow();
  // Accepts, unless "Use proxy" has no proxy server or the service address does not parse.
  void OkButtonClick();
  void MessageFontButtonClick() { EditFont(FConfig->MsgFont, FConfig->MsgFontFromDesktop); }
  void TitlesFontButtonClick() { EditFont(FConfig->TitleFont, FConfig->TitleFontFromDesktop); }
  void OtherFontButtonClick() { EditFont(FConfig->EntryFont, FConfig->EntryFontFromDesktop); }
  void ProxyGrpClick();
  void ProxyEditChange() { FChanged = true; }
  void ServiceEditChange() { FChanged = true; }
  void EditFont(TFont& font, bool& fromDesktop);
  void UpdateProxyEdit();
  void UpdateProxyTabStop();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void CreateControls();
  void FormCreate();
  void FormDestroy();
  // The fixed layout grown with the dialog's font.
  void GrowWithFont();

  std::unique_ptr<TPMConfig> FConfig;
  std::unique_ptr<TGrowingLayout> FLayout;
  bool FChanged = false;
};

// Runs the dialog; true when the user pressed OK after a change, and the
// program configuration then holds the result.
bool ExecuteSetup();

// The fonts the settings do not hold become the desktop's: its general font
// for the fields and (bold) the titles, its fixed one for the message.
void UseDesktopFonts(TPMConfig& config);
