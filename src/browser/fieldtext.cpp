#include "browser/fieldtext.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>

#include "common/bytes.h"
#include "common/cp437qt.h"

namespace kovrin {

int editLength(const dbf::Field& f) {
  switch (f.type) {
    case 'N':
    case 'F':
      return 40;
    case 'D':
      return 10;
    case 'L':
      return 3;
    default:
      return f.width;
  }
}

QString displayText(const dbf::Field& f, std::string_view raw) {
  switch (f.type) {
    case 'N':
    case 'F': {
      // Up to the first NUL byte: what follows one is no part of the number.
      std::string_view t = trimBoth(raw);
      t = t.substr(0, t.find('\0'));
      return QString::fromLatin1(t.data(), qsizetype(t.size()));
    }
    case 'D': {
      const std::string t(trimBoth(raw));
      if (t.empty()) return {};
      if (t.size() == 8 &&
          std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return QString::fromLatin1(t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2));
      return cp437::toQString(t);
    }
    case 'L': {
      const char c = raw.empty() ? ' ' : raw[0];
      return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? QStringLiteral(".T.")
                                                            : QStringLiteral(".F.");
    }
    default:
      return cp437::toQString(trimRight(raw));
  }
}

QString editText(const dbf::Field& f, std::string_view raw) {
  return displayText(f, raw);
}

bool fieldBytes(const dbf::Field& f, const QString& text, std::string& bytes, QString* why) {
  const std::size_t w = std::size_t(f.width);
  const QString name = QString::fromLatin1(f.name.c_str());
  auto refuse = [&](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  auto blanks = [&] {
    bytes.assign(w, ' ');
    return true;
  };
  const QString t = text.trimmed();
  switch (f.type) {
    case 'N':
    case 'F': {
      if (t.isEmpty()) return blanks();
      static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
      if (!number.match(t).hasMatch())
        return refuse(
            QStringLiteral("\"%1\" is not a number.\r\nField %2 takes numbers only.").arg(t, name));
      QString s = QString::number(t.toDouble(), 'f', f.decimals);
      if (s.startsWith(QLatin1Char('-')) &&
          s.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        s.remove(0, 1);  // no "-0.00"
      if (std::size_t(s.size()) > w)
        return refuse(QStringLiteral("The number %1 does not fit field %2.\r\nIt holds at most %3 "
                                     "characters with %4 decimals.")
                          .arg(s, name)
                          .arg(f.width)
                          .arg(f.decimals));
      bytes = std::string(w - std::size_t(s.size()), ' ') + s.toStdString();
      return true;
    }
    case 'D': {
      if (t.isEmpty()) return blanks();
      QString d = t;
      static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
      if (iso.match(d).hasMatch()) d.remove(QLatin1Char('-'));
      const QDate date = QDate::fromString(d, QStringLiteral("yyyyMMdd"));
      if (d.size() != 8 || !date.isValid())
        return refuse(QStringLiteral("\"%1\" is not a date.\r\nField %2 takes dates as YYYY-MM-DD.")
                          .arg(t, name));
      bytes = d.toStdString();
      return true;
    }
    case 'L': {
      QString l = t.toUpper();
      if (l.size() == 3 && l.startsWith(QLatin1Char('.')) && l.endsWith(QLatin1Char('.')))
        l = l.mid(1, 1);
      if (l.isEmpty()) return blanks();
      if (l == QLatin1String("T") || l == QLatin1String("Y") || l == QLatin1String("J")) {
        bytes = "T";
        return true;
      }
      if (l == QLatin1String("F") || l == QLatin1String("N")) {
        bytes = "F";
        return true;
      }
      return refuse(
          QStringLiteral("\"%1\" is not a logical value.\r\nField %2 takes T or F.").arg(t, name));
    }
    default: {
      // Too long a text is cut to the width, as the field would.
      std::string b = cp437::fromQString(text, cp437::Lacking::Question);
      b.resize(w, ' ');
      bytes = std::move(b);
      return true;
    }
  }
}

}  // namespace kovrin
