#include "support/QtString.h"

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

QString MessageBoxText(std::string_view text) {
  QString q = ToQ(text);
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  // Plain ASCII needs no locale: fold and compare bytes, which is also fast.
  bool ascii = true;
  for (char c : a) ascii = ascii && static_cast<unsigned char>(c) < 128;
  for (char c : b) ascii = ascii && static_cast<unsigned char>(c) < 128;
  if (ascii) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 'A' && x <= 'Z') x += 32;
      if (y >= 'A' && y <= 'Z') y += 32;
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  const QString qa = QString::fromLocal8Bit(a.data(), static_cast<qsizetype>(a.size()));
  const QString qb = QString::fromLocal8Bit(b.data(), static_cast<qsizetype>(b.size()));
  const int r = QString::localeAwareCompare(qa.toCaseFolded(), qb.toCaseFolded());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }
