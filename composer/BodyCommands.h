#pragma once
#include <QObject>

#include <functional>
#include <string>

class QAction;
class QPlainTextEdit;
class TExternalEditor;

// The body's own commands, on its context menu and as keys: "Rewrap"
// (Ctrl+R) hard-wraps the selected paragraphs, or the one at the caret;
// "Edit in external editor" (Ctrl+E) hands the body to the user's editor and
// keeps it read-only until the editor is done. Each change is one undo step.
class TBodyCommands : public QObject {
  Q_OBJECT
public:
  using TNote = std::function<void(const std::string&)>;
  TBodyCommands(QPlainTextEdit* body, TNote note, QObject* parent);

  static constexpr const char* kRewrap = QT_TR_NOOP("Rewrap");
  static constexpr const char* kEditExternally = QT_TR_NOOP("Edit in external editor");
  static constexpr const char* kEditing = QT_TR_NOOP("The message body is open in the external editor");
  static constexpr const char* kCloseWhileEditing = QT_TRANSLATE_NOOP(
      "ComposerWindow",
      "The message body is still open in the external editor.\r\rClose the window anyway? What the editor holds "
      "is not read back.");

  QAction* RewrapAction() const { return FRewrap; }
  QAction* EditAction() const { return FEdit; }
  TExternalEditor& Editor() const { return *FEditor; }

  void Rewrap();
  void EditExternally();

private:
  void Edited(const std::string& text);
  void EditorFailed(const std::string& why);

  QPlainTextEdit* FBody;
  TNote FNote;
  QAction* FRewrap;
  QAction* FEdit;
  TExternalEditor* FEditor;
};
