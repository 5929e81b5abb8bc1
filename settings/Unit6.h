#pragma once
#include <QDialog>

#include <memory>

#include "Font.h"
#include "PMConfig.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The Setup dialog: the three fonts and the proxy choice, edited on a working
// copy of the program configuration.
class TForm6 : public QDialog {
  Q_OBJECT
public:
  explicit TForm6(QWidget* parent = nullptr);
  ~TForm6() override;

  QPushButton* Button1;  // OK
  QPushButton* Button2;  // Cancel
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QPushButton* Button3;  // message font
  QPushButton* Button5;  // titles font
  QPushButton* Button4;  // other font
  QGroupBox* ProxyGrp;
  QRadioButton* ProxyChoice[3];
  QButtonGroup* ProxyButtons;
  QLineEdit* ProxyEdit;

  TPMConfig& Config() { return *FConfig; }
  bool Changed() const { return FChanged; }

  // The selected proxy choice, -1 for none.
  int ProxyIndex() const;
  void SetProxyIndex(int index);

  void FormShow();
  void Button3Click() { EditFont(FConfig->MsgFont); }
  void Button5Click() { EditFont(FConfig->TitleFont); }
  void Button4Click() { EditFont(FConfig->EntryFont); }
  void ProxyGrpClick();
  void ProxyEditChange() { FChanged = true; }
  void EditFont(TFont& font);
  void UpdateProxyEdit();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void CreateControls();
  void FormCreate();
  void FormDestroy();

  std::unique_ptr<TPMConfig> FConfig;
  bool FChanged = false;
};

// Runs the dialog; true when the user pressed OK after a change, and the
// program configuration then holds the result.
bool ExecuteSetup();
