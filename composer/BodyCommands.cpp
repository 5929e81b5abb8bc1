#include "composer/BodyCommands.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <vector>

#include "composer/ExternalEditor.h"
#include "composer/Rewrap.h"
#include "support/QtString.h"

namespace {

// The blocks from the one at `from` to the one at `to`, as one selection.
QTextCursor WholeBlocks(QTextDocument* doc, int from, int to) {
  QTextCursor c(doc);
  c.setPosition(doc->findBlock(from).position());
  const QTextBlock last = doc->findBlock(to);
  c.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
  return c;
}

bool IsBlankBlock(const QTextBlock& b) { return b.text().trimmed().isEmpty(); }

}  // namespace

TBodyCommands::TBodyCommands(QPlainTextEdit* body, TNote note, QObject* parent)
    : QObject(parent), FBody(body), FNote(std::move(note)), FEditor(new TExternalEditor(this)) {
  FRewrap = new QAction(tr(kRewrap), body);
  FRewrap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  FEdit = new QAction(tr(kEditExternally), body);
  FEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  for (QAction* a : {FRewrap, FEdit}) {
    a->setShortcutContext(Qt::WidgetShortcut);
    body->addAction(a);
  }
  connect(FRewrap, &QAction::triggered, this, &TBodyCommands::Rewrap);
  connect(FEdit, &QAction::triggered, this, &TBodyCommands::EditExternally);
  connect(FEditor, &TExternalEditor::Edited, this, &TBodyCommands::Edited);
  connect(FEditor, &TExternalEditor::Failed, this, &TBodyCommands::EditorFailed);
}

void TBodyCommands::Rewrap() {
  if (FBody->isReadOnly()) return;
  QTextDocument* doc = FBody->document();
  const QTextCursor caret = FBody->textCursor();
  int from = caret.selectionStart(), to = caret.selectionEnd();
  if (!caret.hasSelection()) {
    // The paragraph around the caret: up to the blank lines before and after it.
    QTextBlock first = doc->findBlock(from), last = first;
    if (IsBlankBlock(first)) return;
    while (first.previous().isValid() && !IsBlankBlock(first.previous())) first = first.previous();
    while (last.next().isValid() && !IsBlankBlock(last.next())) last = last.next();
    from = first.position();
    to = last.position();
  } else if (to > from && doc->findBlock(to).position() == to) {
    --to;  // a selection that ends at a line's start does not take that line
  }
  QTextCursor range = WholeBlocks(doc, from, to);
  std::vector<std::string> lines;
  for (QTextBlock b = doc->findBlock(range.selectionStart()); b.isValid() && b.position() <= range.selectionEnd();
       b = b.next())
    lines.push_back(FromQ(b.text()));
  const std::vector<std::string> wrapped = RewrapLines(lines);
  if (wrapped == lines) return;
  std::string text;
  for (const auto& l : wrapped) text += (text.empty() ? "" : "\n") + l;
  range.insertText(ToQ(text));
}

void TBodyCommands::EditExternally() {
  if (FEditor->Running()) return;
  std::string text = FromQ(FBody->toPlainText());
  if (!FEditor->Start(text)) return;
  FBody->setReadOnly(true);
  FNote(FromQ(tr(kEditing)));
}

void TBodyCommands::Edited(const std::string& text) {
  FBody->setReadOnly(false);
  FNote("");
  if (ToQ(text) == FBody->toPlainText()) return;
  QTextCursor all(FBody->document());
  all.select(QTextCursor::Document);
  all.insertText(ToQ(text));
}

void TBodyCommands::EditorFailed(const std::string& why) {
  FBody->setReadOnly(false);
  FNote(why);
}
