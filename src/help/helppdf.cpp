#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "help/help.h"
#include "i18n/lang.h"
#include "kit/kit.h"

namespace kovrin {

namespace {

constexpr int kTabSize = 4;
constexpr int kResolution = 1200;  // dots per inch of the PDF's drawing grid

QString expandTabs(const QString& line) {
  if (!line.contains(QLatin1Char('\t'))) return line;
  QString out;
  for (QChar c : line) {
    if (c == QLatin1Char('\t')) {
      do out += QLatin1Char(' ');
      while (out.size() % kTabSize != 0);
    } else {
      out += c;
    }
  }
  return out;
}

double mmToDots(double mm) {
  return mm / 25.4 * kResolution;
}

QFont pdfFont(bool bold) {
  QFont font(QStringLiteral("Helvetica"));
  // No ligatures: a PDF reader shall find "file", not a glyph for "fi".
  font.setStyleStrategy(QFont::PreferNoShaping);
  font.setPointSizeF(10);
  font.setBold(bold);
  return font;
}

// Rows measured in the PDF's fonts on a device of the PDF's resolution.
class RowMeter {
 public:
  RowMeter() : m_writer(&m_buffer) { m_writer.setResolution(kResolution); }

  bool fits(QStringView row, bool bold) const {
    const QFontMetricsF metrics(bold ? m_bold : m_regular, &m_writer);
    return metrics.horizontalAdvance(row.toString()) <= mmToDots(kPdfRightMm - kPdfLeftMm);
  }

 private:
  QBuffer m_buffer;
  QPdfWriter m_writer;
  const QFont m_regular = pdfFont(false);
  const QFont m_bold = pdfFont(true);
};

}  // namespace

QStringList wrapHelpText(const QString& text, int width, const PdfRowFits& fits) {
  QStringList out;
  if (text.isEmpty() || width < 1) return out;
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList source = t.split(QLatin1Char('\n'));
  // A final line break ends the last line; it starts no new one.
  if (t.endsWith(QLatin1Char('\n'))) source.removeLast();
  // A row is measured in the font it prints in, which depends on where it is.
  const auto rowFits = [&](QStringView row) {
    return row.size() <= width && (!fits || fits(row, pdfLineIsBold(out.size(), row)));
  };
  for (const QString& raw : source) {
    const QString line = expandTabs(raw);
    QStringView rest(line);
    while (!rowFits(rest)) {
      // The last blank that lets the part before it fit; the blank goes.
      qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), width);
      while (cut > 0 && !rowFits(rest.left(cut))) cut = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
      if (cut > 0) {
        out << rest.left(cut).toString();
        rest = rest.mid(cut + 1);
        continue;
      }
      // A word longer than a row: as much of it as fits, one character at least.
      qsizetype n = std::min<qsizetype>(width, rest.size());
      while (n > 1 && !rowFits(rest.left(n))) --n;
      out << rest.left(n).toString();
      rest = rest.mid(n);
    }
    out << rest.toString();
  }
  return out;
}

bool pdfLineIsBold(qsizetype index, QStringView line) {
  return index == 0 ||
         (!line.isEmpty() && line[0] >= QLatin1Char('0') && line[0] <= QLatin1Char('9'));
}

PdfLayout helpPdfLayout(const QString& text) {
  PdfLayout layout;
  const RowMeter meter;
  const QStringList lines = wrapHelpText(
      text, kPdfLineWidth, [&meter](QStringView row, bool bold) { return meter.fits(row, bold); });
  int page = 1;
  int row = 1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString s = lines[i];
    const bool bold = pdfLineIsBold(i, s);
    while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
    layout.lines.push_back(PdfLine{s, bold, page, row});
    // The page break comes after the 65th row, before it is known whether
    // more lines follow.
    if (++row > kPdfRowsPerPage) {
      ++page;
      row = 1;
    }
  }
  layout.pages = page;
  return layout;
}

double pdfRowMm(int row) {
  return 200.0 * row / 47.0 + 80.0 / 11.0;
}

QString helpPdfPath() {
  QString dir = helpContext().appDir;
  const QString name = QStringLiteral("Kovrin-") + T("bhelpcap") + QStringLiteral(".pdf");
  if (dir.isEmpty()) dir = QDir::toNativeSeparators(QDir::currentPath());
  if (!dir.endsWith(QDir::separator())) dir += QDir::separator();
  return dir + name;
}

bool writeHelpPdf(const PdfLayout& layout, const QString& path) {
  QPdfWriter writer(path);
  writer.setResolution(kResolution);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  writer.setTitle(QFileInfo(path).completeBaseName());
  writer.setCreator(QStringLiteral("Kovrin"));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  const QFont regular = pdfFont(false);
  const QFont bold = pdfFont(true);
  const double left = mmToDots(kPdfLeftMm);
  int page = 1;
  for (const PdfLine& line : layout.lines) {
    while (page < line.page) {
      writer.newPage();
      ++page;
    }
    if (line.text.isEmpty()) continue;
    painter.setFont(line.bold ? bold : regular);
    // The row position is the top of the line's text.
    const double ascent = QFontMetricsF(painter.font(), &writer).ascent();
    painter.drawText(QPointF(left, mmToDots(pdfRowMm(line.row)) + ascent), line.text);
  }
  while (page < layout.pages) {
    writer.newPage();
    ++page;
  }
  return painter.end();
}

void PDFOUTHELP(const QString& text) {
  const QString path = helpPdfPath();
  const PdfLayout layout = helpPdfLayout(text);
  const QString title = QStringLiteral("Kovrin - ") + T("msgerror");
  // The windows take no input until the document is written.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool written = writeHelpPdf(layout, path);
  QGuiApplication::restoreOverrideCursor();
  if (!written) {
    kit::msgStop(QStringLiteral("The PDF file cannot be written:\r\n") + path, title);
    return;
  }
  if (!kit::shellOpen(path))
    kit::msgStop(QStringLiteral("No program opens the PDF file:\r\n") + path, title);
}

}  // namespace kovrin
