#include "browser/fieldtext.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

#include "common/bytes.h"
#include "common/cp437qt.h"
#include "i18n/lang.h"

namespace kovrin {

namespace {

// The stored YYYYMMDD as a date; invalid for anything else.
QDate storedDate(std::string_view raw) {
  const dbf::Date d = dbf::Date::fromYmd(trimBoth(raw));
  return d.empty() ? QDate() : QDate(d.year, d.month, d.day);
}

// The date form as the user reads it in the box.
QString dateFormText() {
  return dateFormat() == DateFormat::DMY ? QStringLiteral("dd.mm.yyyy")
                                         : QStringLiteral("mm/dd/yyyy");
}

// The characters of a text that code page 437 lacks, each once, in the
// order they come.
QString lackingCharacters(const QString& text) {
  QStringList out;
  for (const char32_t c : text.toUcs4()) {
    if (c < 0x80 || cp437::byteOf(c) >= 0) continue;
    const QString s = QString::fromUcs4(&c, 1);
    if (!out.contains(s)) out << s;
  }
  return out.join(QLatin1Char(' '));
}

// Adds one unit in the last place of a string of digits; "99" -> "100".
void increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

int editLength(const dbf::Field& f) {
  switch (f.type) {
    case 'N':
    case 'F':
      return 40;
    case 'D':
      return 10;
    case 'L':
      return 3;
    case 'M':
      return std::numeric_limits<int>::max();
    default:
      return f.width;
  }
}

QString displayText(const dbf::Field& f, std::string_view content) {
  switch (f.type) {
    case 'N':
    case 'F': {
      // Up to the first NUL byte: what follows one is no part of the number.
      std::string_view t = trimBoth(content);
      t = t.substr(0, t.find('\0'));
      return QString::fromLatin1(t.data(), qsizetype(t.size()));
    }
    case 'D': {
      const std::string_view t = trimBoth(content);
      if (t.empty()) return {};
      const QDate d = storedDate(t);
      // What is no date shows as it is stored.
      return d.isValid() ? formatDate(d) : cp437::toQString(t);
    }
    case 'L': {
      const char c = content.empty() ? ' ' : content[0];
      return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? QStringLiteral(".T.")
                                                            : QStringLiteral(".F.");
    }
    case 'M': {
      // One line in the cell.
      QString s = cp437::toQString(content);
      s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
      s.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
      return s;
    }
    default:
      return cp437::toQString(trimRight(content));
  }
}

QString editText(const dbf::Field& f, std::string_view content) {
  if (f.type == 'M') return cp437::toQString(content);
  return displayText(f, content);
}

bool fieldBytes(const dbf::Field& f, const QString& text, std::string& bytes, QString* why) {
  const std::size_t w = std::size_t(f.width);
  const QString name = cp437::toQString(f.name);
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
      // In German a decimal comma as well as the point the field stores.
      const bool german = lang().GetLang() == QLatin1String("DE");
      static const QRegularExpression point(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
      static const QRegularExpression either(QStringLiteral("^([+-]?)([0-9]*)(?:[.,]([0-9]*))?$"));
      const QRegularExpressionMatch m = (german ? either : point).match(t);
      if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return refuse(T("fldnonum").arg(t, name));
      // "1.500" reads as fifteen hundred to a German eye: a point before
      // exactly three digits could mean either, so it is not taken at all.
      if (german && m.captured(3).size() == 3 && t.contains(QLatin1Char('.')))
        return refuse(T("fldcomma").arg(t, name));
      // Rounded half away from zero on the digits themselves, so that
      // twenty digits stay twenty digits.
      std::string whole = m.captured(2).toStdString(), frac = m.captured(3).toStdString();
      const std::size_t dec = std::size_t(std::max(0, f.decimals));
      const bool up = frac.size() > dec && frac[dec] >= '5';
      frac.resize(dec, '0');
      std::string digits = whole + frac;
      if (digits.empty()) digits = "0";
      if (up) increment(digits);
      if (digits.size() < dec + 1) digits.insert(0, dec + 1 - digits.size(), '0');
      whole = digits.substr(0, digits.size() - dec);
      frac = digits.substr(digits.size() - dec);
      whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
      const bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
      std::string s = (m.captured(1) == QLatin1String("-") && !zero ? "-" : "") + whole;
      if (dec > 0) s += "." + frac;
      if (s.size() > w)
        return refuse(
            T("fldnofit").arg(QString::fromStdString(s), name).arg(f.width).arg(f.decimals));
      bytes = std::string(w - s.size(), ' ') + s;
      return true;
    }
    case 'D': {
      if (t.isEmpty()) return blanks();
      const QDate date = parseDate(t);
      if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return refuse(T("fldnodate").arg(t, name, dateFormText()));
      bytes = date.toString(QStringLiteral("yyyyMMdd")).toStdString();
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
      return refuse(T("fldnolog").arg(t, name));
    }
    default: {
      if (const QString lacking = lackingCharacters(text); !lacking.isEmpty())
        return refuse(T("fldnochar").arg(text, lacking, name));
      std::string b = cp437::fromQString(text, cp437::Lacking::Question);
      // A memo takes its text whole; too long a text is cut to the width,
      // as the field would.
      if (f.type != 'M') b.resize(w, ' ');
      bytes = std::move(b);
      return true;
    }
  }
}

}  // namespace kovrin
