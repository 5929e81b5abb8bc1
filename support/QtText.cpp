#include "QtText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

QString ToQ(std::string_view s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

std::string FromQ(const QString& s) {
  const QByteArray b = s.toLocal8Bit();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

std::string ToCrLf(const QString& widgetText) {
  const std::string s = FromQ(widgetText);
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

QString FromCrLf(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      s += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      s += c;
    }
  }
  return ToQ(s);
}

QString MemoPlainText(const QPlainTextEdit* memo) {
  // The raw text, not toPlainText(): that one turns non-breaking spaces into blanks.
  QString text = memo->document()->toRawText();
  for (QChar& c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  }
  return text;
}

std::string MemoText(const QPlainTextEdit* memo) { return ToCrLf(MemoPlainText(memo)); }

void SetMemoText(QPlainTextEdit* memo, std::string_view text) {
  memo->setPlainText(FromCrLf(text));
  // Text set by the program counts as unedited.
  memo->document()->setModified(false);
}

QString MessageBoxText(std::string_view text) {
  QString q = ToQ(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}
