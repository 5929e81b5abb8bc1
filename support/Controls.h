#pragma once
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

#include <string>
#include <string_view>
#include <vector>

// Thin controls over Qt widgets: program strings in and out, click and entry
// signals, and the edit's own "user changed it" state.

// A component's free integer; -1 on a label keeps its own font.
int Tag(const QObject* object);
void SetTag(QObject* object, int tag);

class TPanel : public QFrame {
  Q_OBJECT
public:
  explicit TPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::NoFrame); }
};

class TEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TEdit(QWidget* parent);
  std::string Text() const;
  void SetText(std::string_view text);  // clears Modified
  // True once the user edited the text since the program last set it.
  bool Modified() const { return isModified(); }
  // Off: entering from the keyboard leaves the text unselected.
  bool AutoSelect = true;

signals:
  void clicked();  // the left button released over the field
  // The user moved the focus here: Tab, Backtab, a shortcut or a click.
  void entered(Qt::FocusReason reason);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TMemo : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TMemo(QWidget* parent);
  std::string Text() const;  // CR LF line breaks
  void SetText(std::string_view text);  // clears Modified
  bool Modified() const;
  void SelectAll() { selectAll(); }

signals:
  void clicked();
  void entered(Qt::FocusReason reason);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TComboBox(QWidget* parent);
  std::string Text() const;
  void SetText(std::string_view text);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A status bar with fixed-width panels (grown with the font), the last one
// taking what is left;
// without panels it shows one line (SimpleText).
class TStatusBar : public QStatusBar {
  Q_OBJECT
public:
  explicit TStatusBar(QWidget* parent) : QStatusBar(parent) {}
  void AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  int PanelCount() const { return static_cast<int>(FPanels.size()); }
  std::string PanelText(int index) const;
  void SetPanelText(int index, std::string_view text);
  std::string SimpleText() const { return FSimpleText; }
  void SetSimpleText(std::string_view text);

protected:
  void changeEvent(QEvent* event) override;

private:
  // The panels as wide as added, wider with a larger font.
  void SizePanels();
  std::vector<QLabel*> FPanels;
  std::vector<int> FPanelWidths;
  std::string FSimpleText;
};
