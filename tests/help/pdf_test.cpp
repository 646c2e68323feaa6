#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cmath>

#include "help/help.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "support/testutil.h"

using namespace kovrin;

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

// One line of text as a PDF reader finds it on the page.
struct SeenLine {
  int page;
  double top;   // points from the top edge
  double left;  // points from the left edge
  QString text;
  bool bold;
};

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

int pageCount(const QString& pdf) {
  const QString info = run("pdfinfo", {pdf});
  const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// poppler's XML output: every text line with its page, position and font;
// a bold font is one whose name says so.
std::vector<SeenLine> readPdf(const QString& pdf) {
  const QString xml = run("pdftohtml", {"-xml", "-i", "-stdout", "-zoom", "1", "-q", pdf});
  std::map<QString, QString> fonts;
  const QRegularExpression fontRe(R"re(<fontspec id="(\d+)"[^>]*family="([^"]*)")re");
  for (auto it = fontRe.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    fonts[m.captured(1)] = m.captured(2);
  }
  std::vector<SeenLine> out;
  int page = 0;
  const QRegularExpression re(
      R"re(<page number="(\d+)"|<text top="([\d.-]+)" left="([\d.-]+)" width="[\d.-]+" height="[\d.-]+" font="(\d+)">(.*?)</text>)re");
  for (auto it = re.globalMatch(xml); it.hasNext();) {
    const auto m = it.next();
    if (!m.captured(1).isEmpty()) {
      page = m.captured(1).toInt();
      continue;
    }
    QString text = m.captured(5);
    const bool boldTag = text.contains("<b>");
    text.remove(QRegularExpression("<[^>]*>"));
    for (auto e = QRegularExpression("&#(\\d+);").match(text); e.hasMatch();
         e = QRegularExpression("&#(\\d+);").match(text))
      text.replace(e.captured(0), QString(QChar(e.captured(1).toInt())));
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
    const bool bold = boldTag || fonts[m.captured(4)].contains("Bold", Qt::CaseInsensitive);
    out.push_back(SeenLine{page, m.captured(2).toDouble(), m.captured(3).toDouble(), text, bold});
  }
  return out;
}

QByteArray resourceBytes(const char* path) {
  QFile f(QString::fromLatin1(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The help as the help window's box gives it to the PDF button.
QString helpText(const char* resource) {
  QString t = rtfToDocument(resourceBytes(resource))->toPlainText();
  t.replace('\n', "\r\n");
  return t;
}

QString numberedLines(int n) {
  QStringList l;
  for (int i = 1; i <= n; ++i) l << QString("Line %1").arg(i);
  return l.join("\r\n");
}

}  // namespace

TEST(HelpPdf, WrapsAtTheLineWidth) {
  struct Case {
    QString text;
    int width;
    QStringList lines;
  };
  const QString x128(128, 'x');
  const Case cases[] = {
      {"", 128, {}},
      {"abc", 128, {"abc"}},
      {"a\r\nb", 128, {"a", "b"}},
      {"a\r\n", 128, {"a"}},
      {"a\r\n\r\nb", 128, {"a", "", "b"}},
      {"a\nb\rc", 128, {"a", "b", "c"}},
      {x128, 128, {x128}},
      {x128 + "y", 128, {x128, "y"}},
      {x128 + " y", 128, {x128, "y"}},
      {"aaa bbb", 5, {"aaa", "bbb"}},
      {"aaa bbb", 7, {"aaa bbb"}},
      {"aaaa bbbb cccc", 9, {"aaaa bbbb", "cccc"}},
      {"aaaa bbbb", 4, {"aaaa", "bbbb"}},
      {"aaaaaaaaaa", 4, {"aaaa", "aaaa", "aa"}},
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"a\tb\tc", 128, {"a   b   c"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wrapHelpText(c.text, c.width), c.lines) << c.text.toStdString() << " / " << c.width;
}

TEST(HelpPdf, LayoutBoldRuleRowsAndPages) {
  const PdfLayout l =
      helpPdfLayout("Title\r\nplain\r\n1. Heading\r\n 2 blank first\r\n9\r\na1\r\nC:\\path\\   ");
  const bool bold[] = {true, false, true, false, true, false, false};
  ASSERT_EQ(l.lines.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(l.lines[i].bold, bold[i]) << i;
    EXPECT_EQ(l.lines[i].row, int(i) + 1);
    EXPECT_EQ(l.lines[i].page, 1);
  }
  EXPECT_EQ(l.lines[6].text, "C:\\path\\");  // one backslash each, no trailing blanks

  struct Pages {
    int lines;
    int pages;
  };
  for (const Pages p : {Pages{0, 1}, Pages{1, 1}, Pages{64, 1}, Pages{65, 2}, Pages{66, 2},
                        Pages{130, 3}, Pages{131, 3}}) {
    const PdfLayout pl = helpPdfLayout(numberedLines(p.lines));
    EXPECT_EQ(pl.pages, p.pages) << p.lines;
    if (p.lines >= 66) {
      EXPECT_EQ(pl.lines[64].page, 1);
      EXPECT_EQ(pl.lines[64].row, 65);
      EXPECT_EQ(pl.lines[65].page, 2);
      EXPECT_EQ(pl.lines[65].row, 1);
    }
  }
  EXPECT_NEAR(pdfRowMm(1), 11.53, 0.005);
  EXPECT_NEAR(pdfRowMm(65), 283.87, 0.005);
}

class HelpPdfFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool filled = [] {
      LANGINIT(LangStart{});
      return true;
    }();
    (void)filled;
  }
  void SetUp() override {
    m_context.language = applyStartLanguage(1033);
    m_context.appDir = QDir::toNativeSeparators(m_dir.path());
    HelpServices s;
    s.context = [this] { return m_context; };
    setHelpServices(s);
  }
  void TearDown() override {
    setHelpServices({});
    applyStartLanguage(1033);
  }
  QString path(const char* name) const { return m_dir.filePath(name); }

  QTemporaryDir m_dir;
  HelpContext m_context;
};

TEST_F(HelpPdfFile, TheEnglishHelpOnA4WithItsRowsAndBoldLines) {
  const QString text = helpText(":/RCDATA/1001");
  const PdfLayout layout = helpPdfLayout(text);
  const QString pdf = path("help.pdf");
  ASSERT_TRUE(writeHelpPdf(layout, pdf));

  EXPECT_EQ(pageCount(pdf), layout.pages);
  const QString info = run("pdfinfo", {pdf});
  EXPECT_TRUE(
      info.contains(QRegularExpression(R"(Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\))")))
      << info.toStdString();
  // No line of either built-in help is wrapped: each fits the page's width.
  for (const char* resource : {":/RCDATA/1001", ":/RCDATA/1002"}) {
    const QString t = helpText(resource);
    QStringList lines = t.split("\r\n");
    for (QString& l : lines)
      while (l.endsWith(' ')) l.chop(1);
    QStringList printed;
    for (const PdfLine& l : helpPdfLayout(t).lines) printed << l.text;
    EXPECT_EQ(printed, lines) << resource;
  }

  const std::vector<SeenLine> seen = readPdf(pdf);
  std::vector<const PdfLine*> printed;
  for (const PdfLine& l : layout.lines)
    if (!l.text.isEmpty()) printed.push_back(&l);
  ASSERT_EQ(seen.size(), printed.size());
  QStringList boldLines;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const PdfLine& want = *printed[i];
    const SeenLine& got = seen[i];
    EXPECT_EQ(got.text.trimmed().toStdString(), want.text.trimmed().toStdString()) << i;
    EXPECT_EQ(got.page, want.page) << want.text.toStdString();
    EXPECT_NEAR(got.top, pdfRowMm(want.row) * kPtPerMm, 1.0) << want.text.toStdString();
    EXPECT_NEAR(got.left, kPdfLeftMm * kPtPerMm, 0.5) << want.text.toStdString();
    EXPECT_EQ(got.bold, want.bold) << want.text.toStdString();
    if (got.bold) boldLines << got.text.trimmed();
  }
  EXPECT_EQ(boldLines,
            QStringList({"Help for Kovrin", "1. Properties", "2. Installation", "3. History",
                         "4. Function", "5. Disclaimer:", "6. Thanks", "73 and good DX!"}));
  // The folder paths keep their single backslashes.
  const QString plain = run("pdftotext", {"-layout", pdf, "-"});
  EXPECT_TRUE(plain.contains("C:\\WinQSL\\data\\ unless")) << plain.toStdString();
  EXPECT_FALSE(plain.contains("\\\\"));
}

TEST_F(HelpPdfFile, PageBreaksEmptyTextAndLongLines) {
  struct Case {
    const char* name;
    QString text;
    int pages;
    std::vector<std::pair<int, QString>> firstOnPage;  // page, first line seen there
  };
  const QString longLine = QString("word ").repeated(40).trimmed();  // 199 characters
  const Case cases[] = {
      {"empty", "", 1, {}},
      {"65 lines", numberedLines(65), 2, {{1, "Line 1"}}},
      {"66 lines", numberedLines(66), 2, {{1, "Line 1"}, {2, "Line 66"}}},
      {"long", "Title\r\n" + longLine + "\r\n4 digits lead", 1, {{1, "Title"}}},
  };
  for (const Case& c : cases) {
    const QString pdf = path("case.pdf");
    ASSERT_TRUE(writeHelpPdf(helpPdfLayout(c.text), pdf)) << c.name;
    EXPECT_EQ(pageCount(pdf), c.pages) << c.name;
    const std::vector<SeenLine> seen = readPdf(pdf);
    for (const auto& [page, first] : c.firstOnPage) {
      // A copy: clang 14 cannot capture a structured binding.
      auto it = std::find_if(seen.begin(), seen.end(),
                             [wanted = page](const SeenLine& s) { return s.page == wanted; });
      ASSERT_NE(it, seen.end()) << c.name;
      EXPECT_EQ(it->text.trimmed(), first) << c.name;
      EXPECT_NEAR(it->top, pdfRowMm(1) * kPtPerMm, 1.0) << c.name;
    }
    if (QString(c.name) == "long") {
      // The long line on two rows, broken between words where the next word
      // would pass the right margin (25 words, 124 characters, would); a
      // leading digit prints bold.
      ASSERT_EQ(seen.size(), 4u);
      EXPECT_EQ(seen[1].text.trimmed(), QString("word ").repeated(20).trimmed());
      EXPECT_EQ(seen[2].text.trimmed(), QString("word ").repeated(20).trimmed());
      EXPECT_NEAR(seen[2].top - seen[1].top, (pdfRowMm(3) - pdfRowMm(2)) * kPtPerMm, 0.5);
      EXPECT_FALSE(seen[1].bold);
      EXPECT_TRUE(seen[3].bold);
    }
  }
}

// A help file the user edited with long lines: every word is on a page and
// no text passes the right margin. pdftotext -bbox gives each word's box.
TEST_F(HelpPdfFile, LongLinesKeepEveryWordOnThePage) {
  struct Word {
    const char* rtf;
    const char* shown;
  };
  const Word words[] = {{"Wolfsburg", "Wolfsburg"},
                        {"mmm", "mmm"},
                        {"QSL-Manager", "QSL-Manager"},
                        {"Kovrin", "Kovrin"},
                        {"iii", "iii"},
                        {"WWWW", "WWWW"},
                        {"logbook", "logbook"},
                        {"\\'dcbersicht", "Übersicht"},
                        {"C:\\\\WinQSL\\\\data\\\\", "C:\\WinQSL\\data\\"},
                        {"Mailbox", "Mailbox"}};
  // A line of exactly 319 characters, the last word filling it up.
  QByteArray rtfLine;
  QString line;
  for (int i = 0;; ++i) {
    const Word& w = words[i % 10];
    const QString shown = QString::fromUtf8(w.shown);
    if (line.size() + 1 + shown.size() > 319) break;
    if (i) {
      rtfLine += ' ';
      line += ' ';
    }
    rtfLine += w.rtf;
    line += shown;
  }
  const QString fill(319 - line.size() - 1, 'x');
  rtfLine += ' ' + fill.toLatin1();
  line += ' ' + fill;
  ASSERT_EQ(line.size(), 319);
  const QString wide(140, 'W');    // one word wider than a row
  const QString narrow(200, 'i');  // 128 characters fit the width
  const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252 Title\\par " + rtfLine + "\\par " +
                         wide.toLatin1() + "\\par " + narrow.toLatin1() + "}";
  const QString text = rtfToDocument(rtf)->toPlainText().replace('\n', "\r\n");
  ASSERT_EQ(text, "Title\r\n" + line + "\r\n" + wide + "\r\n" + narrow);
  const QString pdf = path("long.pdf");
  ASSERT_TRUE(writeHelpPdf(helpPdfLayout(text), pdf));

  struct Seen {
    int page;
    double xMin, yMin, xMax;
    QString text;
  };
  std::vector<Seen> seen;
  int page = 0;
  const QRegularExpression re(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
  for (auto it = re.globalMatch(run("pdftotext", {"-bbox", pdf, "-"})); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(1).isEmpty()) {
      ++page;
      continue;
    }
    QString w = m.captured(4);
    w.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
    seen.push_back(Seen{page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                        m.captured(3).toDouble(), w});
  }
  // Every word in order; the wide one in pieces.
  const QStringList lineWords = line.split(' ');
  QStringList got;
  for (const Seen& w : seen) got << w.text;
  ASSERT_GT(got.size(), 1 + lineWords.size());
  EXPECT_EQ(got.mid(1, lineWords.size()), lineWords);
  EXPECT_EQ(got.join(""), QString(text).remove(QRegularExpression("\\s")));
  // All of it on the one page, inside the margins.
  const double right = kPdfRightMm * kPtPerMm;
  for (const Seen& w : seen) {
    EXPECT_EQ(w.page, 1) << w.text.toStdString();
    EXPECT_GE(w.xMin, kPdfLeftMm * kPtPerMm - 0.5) << w.text.toStdString();
    EXPECT_LE(w.xMax, right + 0.5) << w.text.toStdString();
  }

  // The rows as printed.
  std::vector<std::vector<const Seen*>> rows;
  for (const Seen& w : seen) {
    if (rows.empty() || std::abs(w.yMin - rows.back().front()->yMin) > 1) rows.emplace_back();
    rows.back().push_back(&w);
  }
  const auto rowText = [](const std::vector<const Seen*>& r) {
    QStringList l;
    for (const Seen* w : r) l << w->text;
    return l.join(' ');
  };
  // The long line's rows are each as full as they can be: the next word
  // would make the row longer than 128 characters or pass the margin
  // (a blank is 2.78 points wide in Helvetica at 10 points).
  std::size_t r = 1;
  for (qsizetype words = 0; r < rows.size(); ++r) {
    words += qsizetype(rows[r].size());
    EXPECT_LE(rowText(rows[r]).size(), kPdfLineWidth);
    if (words >= lineWords.size()) break;
    const Seen& next = *rows[r + 1].front();
    const bool tooLong = rowText(rows[r]).size() + 1 + next.text.size() > kPdfLineWidth;
    const bool tooWide = rows[r].back()->xMax + 2.78 + (next.xMax - next.xMin) > right - 0.5;
    EXPECT_TRUE(tooLong || tooWide) << rowText(rows[r]).toStdString();
  }
  EXPECT_GE(r, 3u);  // 319 characters take three rows at least
  // The wide word on rows of its own; the narrow line's first row ends at
  // 128 characters, well inside the margin.
  ASSERT_GE(rows.size(), r + 4);
  EXPECT_EQ(rowText(rows[rows.size() - 2]), narrow.left(128));
  EXPECT_EQ(rowText(rows.back()), narrow.mid(128));
}

TEST_F(HelpPdfFile, PdfNameFollowsTheLanguageAndIsOpened) {
  kit::Scripted kit;
  struct Case {
    int layout;
    const char* name;
  };
  for (const Case c : {Case{1033, "Kovrin-Help.pdf"}, Case{1031, "Kovrin-Hilfe.pdf"}}) {
    m_context.language = applyStartLanguage(c.layout);
    kit.clear();
    const QString expected = QDir::toNativeSeparators(path(c.name));
    EXPECT_EQ(helpPdfPath(), expected);
    // An older file of that name is replaced.
    ASSERT_TRUE(test::writeFile(expected, "old"));
    PDFOUTHELP("Some text\r\nwith C:\\a\\b");
    EXPECT_TRUE(test::readFile(expected).startsWith("%PDF-")) << c.name;
    ASSERT_EQ(kit.calls().size(), 1u);
    EXPECT_EQ(kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
    EXPECT_EQ(kit.calls()[0].text, expected);
  }
  // No program for PDF files: a box names the file, which stays.
  kit.clear();
  kit.shellOpenResult = false;
  PDFOUTHELP("text");
  ASSERT_EQ(kit.calls().size(), 2u);
  EXPECT_EQ(kit.calls()[1].kind, kit::Scripted::Kind::Box);
  EXPECT_TRUE(kit.calls()[1].text.contains(helpPdfPath()));
  EXPECT_TRUE(QFileInfo::exists(helpPdfPath()));
  // The working folder at the root of the file system: one separator.
  m_context.appDir = QDir::toNativeSeparators(QDir::rootPath());
  m_context.language = applyStartLanguage(1033);
  EXPECT_EQ(helpPdfPath(), QDir::toNativeSeparators(QDir::rootPath()) + "Kovrin-Help.pdf");
}

TEST_F(HelpPdfFile, AFileThatCannotBeWrittenGivesABoxAndOpensNothing) {
  kit::Scripted kit;
  m_context.appDir = QDir::toNativeSeparators(path("no/such/folder"));
  PDFOUTHELP("text");
  ASSERT_EQ(kit.calls().size(), 1u);
  EXPECT_EQ(kit.calls()[0].kind, kit::Scripted::Kind::Box);
  EXPECT_EQ(kit.calls()[0].icon, kit::Icon::Stop);
  EXPECT_TRUE(kit.calls()[0].text.contains("Kovrin-Help.pdf"));
  EXPECT_EQ(kit.calls()[0].title, "Kovrin - Error");
}
