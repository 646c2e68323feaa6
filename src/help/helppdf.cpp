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

}  // namespace

QStringList wrapHelpText(const QString& text, int width) {
  QStringList out;
  if (text.isEmpty() || width < 1) return out;
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList source = t.split(QLatin1Char('\n'));
  // A final line break ends the last line; it starts no new one.
  if (t.endsWith(QLatin1Char('\n'))) source.removeLast();
  for (const QString& raw : source) {
    QString line = expandTabs(raw);
    while (line.size() > width) {
      // The last blank that lets the part before it fit; the blank goes.
      const qsizetype cut = line.lastIndexOf(QLatin1Char(' '), width);
      if (cut > 0) {
        out << line.left(cut);
        line = line.mid(cut + 1);
      } else {
        out << line.left(width);
        line = line.mid(width);
      }
    }
    out << line;
  }
  return out;
}

PdfLayout helpPdfLayout(const QString& text) {
  PdfLayout layout;
  const QStringList lines = wrapHelpText(text);
  int page = 1;
  int row = 1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString s = lines[i];
    const bool bold =
        i == 0 || (!s.isEmpty() && s[0] >= QLatin1Char('0') && s[0] <= QLatin1Char('9'));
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
  QFont regular(QStringLiteral("Helvetica"));
  // No ligatures: a PDF reader shall find "file", not a glyph for "fi".
  regular.setStyleStrategy(QFont::PreferNoShaping);
  regular.setPointSizeF(10);
  QFont bold = regular;
  bold.setBold(true);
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
