// The RTF reader through to the document the help window shows, and the
// two built-in help documents.
#include "help/rtf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <string>
#include <vector>

#include "help/help.h"

using namespace kovrin;

namespace {

QByteArray resource(const char* path) {
  QFile f(QString::fromLatin1(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string textOf(std::string_view rtf) {
  return rtf::plainText(rtf::parse(rtf));
}

// The fragments of a document in order, with their formats.
std::vector<QTextFragment> fragments(const QTextDocument& doc) {
  std::vector<QTextFragment> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().isValid()) out.push_back(it.fragment());
  return out;
}

QTextFragment fragmentWith(const QTextDocument& doc, const QString& text) {
  for (const QTextFragment& f : fragments(doc))
    if (f.text().contains(text)) return f;
  return {};
}

}  // namespace

TEST(RtfDocument, CharacterFormatsReachTheDocument) {
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Calibri;}}"
      "{\\colortbl ;\\red0\\green77\\blue187;}"
      "\\fs20 plain {\\b bold} {\\i italic} {\\ul under}{\\ulnone  none} {\\fs28\\cf1 big}"
      " {\\f1 cal} {\\b\\i\\plain reset}\\par"
      "\\qc centred\\par"
      "\\pard {\\field{\\*\\fldinst{HYPERLINK \"https://www.example.org/\"}}{\\fldrslt{link}}}}";
  const auto doc = rtfToDocument(rtf);
  ASSERT_EQ(doc->blockCount(), 3);
  EXPECT_EQ(doc->toPlainText(), "plain bold italic under none big cal reset\ncentred\nlink");

  struct Expect {
    const char* text;
    bool bold, italic, underline;
    double points;
    const char* family;
  };
  const Expect expects[] = {
      {"plain", false, false, false, 10, "Arial"}, {"bold", true, false, false, 10, "Arial"},
      {"italic", false, true, false, 10, "Arial"}, {"under", false, false, true, 10, "Arial"},
      {" none", false, false, false, 10, "Arial"}, {"big", false, false, false, 14, "Arial"},
      {"cal", false, false, false, 10, "Calibri"}, {"reset", false, false, false, 12, "Arial"},
  };
  for (const Expect& e : expects) {
    const QTextFragment f = fragmentWith(*doc, e.text);
    ASSERT_TRUE(f.isValid()) << e.text;
    const QTextCharFormat cf = f.charFormat();
    EXPECT_EQ(cf.fontWeight() >= QFont::Bold, e.bold) << e.text;
    EXPECT_EQ(cf.fontItalic(), e.italic) << e.text;
    EXPECT_EQ(cf.fontUnderline(), e.underline) << e.text;
    EXPECT_DOUBLE_EQ(cf.fontPointSize(), e.points) << e.text;
    EXPECT_EQ(cf.fontFamilies().toStringList().value(0), e.family) << e.text;
  }
  EXPECT_EQ(fragmentWith(*doc, "big").charFormat().foreground().color(), QColor(0, 77, 187));
  EXPECT_EQ(doc->findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  EXPECT_EQ(doc->findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignLeft);
  const QTextCharFormat link = fragmentWith(*doc, "link").charFormat();
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(link.anchorHref(), "https://www.example.org/");
  EXPECT_TRUE(link.fontUnderline());
}

TEST(RtfDocument, ColourIndexOutsideTheTableIsTheDefault) {
  const auto doc = rtfToDocument("{\\rtf1{\\colortbl ;\\red9\\green9\\blue9;}\\cf7 x\\cf0 y}");
  EXPECT_FALSE(fragmentWith(*doc, "x").charFormat().hasProperty(QTextFormat::ForegroundBrush));
}

// The two built-in help documents, as the program carries them.
struct HelpDoc {
  const char* resource;
  const char* title;
  std::vector<const char*> headings;
  const char* important;
  const char* sample;  // a line with characters of code page 1252
};

class HelpDocuments : public ::testing::TestWithParam<HelpDoc> {};

TEST_P(HelpDocuments, ReadFullyWithTheirStructure) {
  const HelpDoc& h = GetParam();
  const QByteArray bytes = resource(h.resource);
  ASSERT_FALSE(bytes.isEmpty());
  // One zero byte after the RTF text, and none before.
  EXPECT_EQ(bytes.back(), '\0');
  EXPECT_EQ(bytes.count('\0'), 1);
  EXPECT_TRUE(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
  // Plain 7-bit RTF: the code page comes in through the escapes.
  for (char c : bytes.chopped(1)) ASSERT_TRUE(c >= 0x09 && static_cast<unsigned char>(c) < 0x80);

  const rtf::Document d =
      rtf::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  ASSERT_EQ(d.fonts.size(), 2u);
  EXPECT_EQ(d.fonts[0].name, "Arial");
  EXPECT_EQ(d.fonts[1].name, "Calibri");

  const auto doc = rtfToDocument(bytes);
  const QString text = doc->toPlainText();
  const QStringList lines = text.split('\n');
  EXPECT_EQ(lines.first(), h.title);
  // Nothing of the RTF syntax shows; backslashes only in the folder paths.
  EXPECT_FALSE(text.contains('{'));
  EXPECT_FALSE(text.contains(QRegularExpression(R"(\\(par|pard|rtf|b0|fs\d|cf\d|f\d))")));
  EXPECT_TRUE(text.contains("C:\\WinQSL\\data\\")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8(h.sample)));
  for (const QString& l : lines) EXPECT_LE(l.size(), 128) << l.toStdString();

  const QTextCharFormat title = fragmentWith(*doc, h.title).charFormat();
  EXPECT_GE(title.fontWeight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(title.fontPointSize(), 14);
  EXPECT_EQ(title.foreground().color(), QColor(0, 77, 187));
  EXPECT_EQ(title.fontFamilies().toStringList().value(0), "Arial");

  // Six bold headings on lines of their own, each after an empty line.
  int found = 0;
  for (const char* heading : h.headings) {
    const int at = int(lines.indexOf(QString::fromUtf8(heading)));
    ASSERT_GT(at, 1) << heading;
    EXPECT_TRUE(lines[at - 1].isEmpty()) << heading;
    const QTextFragment f = fragmentWith(*doc, QString::fromUtf8(heading));
    EXPECT_GE(f.charFormat().fontWeight(), QFont::Bold) << heading;
    EXPECT_DOUBLE_EQ(f.charFormat().fontPointSize(), 10) << heading;
    ++found;
  }
  EXPECT_EQ(found, 6);
  EXPECT_GE(fragmentWith(*doc, h.important).charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(fragmentWith(*doc, QString::fromUtf8(h.sample)).charFormat().fontWeight(),
            QFont::Normal);
  // A web link as a link; the closing lines: a greeting, then the maker.
  bool link = false;
  for (const QTextFragment& f : fragments(*doc))
    link = link || f.charFormat().anchorHref().startsWith("https://");
  EXPECT_TRUE(link);
  EXPECT_TRUE(lines.back() == "Parsek");
  EXPECT_TRUE(lines[lines.size() - 2].startsWith("73 "));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, HelpDocuments,
    ::testing::Values(HelpDoc{":/RCDATA/1001",
                              "Help for Kovrin",
                              {"1. Properties", "2. Installation", "3. History", "4. Function",
                               "5. Disclaimer:", "6. Thanks"},
                              "Important:",
                              "Besides the buttons"},
                      HelpDoc{":/RCDATA/1002",
                              "Hilfe zu Kovrin",
                              {"1. Eigenschaften", "2. Installation", "3. Historie", "4. Funktion",
                               "5. Rechtliches", "6. Danke"},
                              "Wichtig:",
                              "in Großbuchstaben"}),
    [](const auto& info) {
      return info.index == 0 ? std::string("English") : std::string("German");
    });

// A file cut off anywhere (a short write, a damaged copy) is shown up to
// where it ends: the text read is the start of the whole text.
TEST(Rtf, EveryCutOfTheHelpDocumentReadsItsBeginning) {
  const QByteArray bytes = resource(":/RCDATA/1002");
  ASSERT_FALSE(bytes.isEmpty());
  const std::string whole = textOf(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  std::size_t longest = 0;
  // From the first cut that still has the header; shorter ones are plain text.
  for (qsizetype n = 5; n <= bytes.size(); ++n) {
    const std::string part = textOf(std::string_view(bytes.constData(), std::size_t(n)));
    // A cut inside a word may end on a partial escape; compare up to the cut.
    ASSERT_EQ(whole.compare(0, part.size(), part), 0) << "cut at " << n;
    ASSERT_GE(part.size() + 1, longest)
        << "cut at " << n;  // never less than before, bar the last paragraph mark
    longest = std::max(longest, part.size());
  }
  EXPECT_EQ(longest, whole.size());
}
