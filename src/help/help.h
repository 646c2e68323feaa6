#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;
class QWidget;

// Help, about and feedback: the help window over the built-in RTF documents,
// the help printed to PDF, the about box and the feedback mail.
namespace kovrin {

// ---- Facts from the layers above -------------------------------------------

// What the about box tells of the computer. The system part comes from the
// system helpers (systemAboutFacts); SHOWABOUT adds the rest.
struct AboutFacts {
  QString platform;          // "Unix", "Windows NT", ...
  bool system64Bit = false;  // the system's bit width, not the program's
  int cpuMhz = 0;
  QString osVersion;
  int buildNumber = 0;
  QString servicePack;
  int servicePackNumber = 0;
  QString userName;
  QString computerName;
  QString sqliteVersion;
  // The server version number of the held MySQL connection (major * 10000 +
  // minor * 100 + patch); none on the SQLite backend or without a connection.
  std::optional<unsigned long> mysqlServerVersion;
};

// What help reads of the program's state, asked each time it is needed.
struct HelpContext {
  QString appDir;  // the working folder, where the help PDF goes
  // The language in force: "DE" writes the German help document, any other
  // code the English one.
  QString language = QStringLiteral("EN");
  // The full-screen client area and its correction, which size the help
  // window and the about box; 0 gives their fixed sizes.
  int screenWidth = 0;
  int screenHeight = 0;
  double screenCorr = 1.0;
  // The MySQL backend is chosen, and a connection to it is held: only then
  // does the about box ask for the server's version.
  bool useMySql = false;
  bool mySqlConnected = false;
  // The main window, over which the about box opens; none: the active window.
  QWidget* parent = nullptr;
};

struct HelpServices {
  std::function<HelpContext()> context;
  // Platform, OS, processor; unset: systemAboutFacts().
  std::function<AboutFacts()> systemFacts;
  // The server version of the held MySQL connection, asked only when the
  // MySQL backend is chosen and a connection is held.
  std::function<std::optional<unsigned long>()> mysqlServerVersion;
  // Sets the application font again (SETFONT(APPFONTNAME, APPFONTSIZE)).
  std::function<void()> reapplyAppFont;
};
// The application layer sets these once at start; unset members give the
// defaults of HelpContext, this system's facts and no font step.
void setHelpServices(HelpServices services);
const HelpServices& helpServices();
HelpContext helpContext();
// The font step of closing the help window and the about box.
void reapplyAppFont();

// ---- Help window -------------------------------------------------------------

void SHOWHELP();
void HLPRESIZE();
void CLOSEHELP();
// The help window while it is open, else nullptr.
QWidget* hForm();

// The help file of the current language: "Kovrin-" + text of "bhelpcap" + ".rtf".
QString helpFileName();

// The RTF reader's result as a document: fonts, sizes, colours, bold,
// italic, underline, alignment; hyperlinks as anchors, blue and underlined.
// A large file is read as far as the help window lays it out in bounded time:
// some 1,000,000 pixels high, 131,072 runs, 2,097,152 characters.
std::unique_ptr<QTextDocument> rtfToDocument(const QByteArray& bytes);
// The same into an empty document, such as a text box's own.
void readRtf(const QByteArray& bytes, QTextDocument& doc);

// ---- Help PDF ------------------------------------------------------------------

struct PdfLine {
  QString text;  // as printed: trailing blanks dropped, a backslash as one
  bool bold = false;
  int page = 1;  // from 1
  int row = 1;   // 1..65
};
struct PdfLayout {
  int pages = 1;
  std::vector<PdfLine> lines;
};

inline constexpr int kPdfLineWidth = 128;
inline constexpr int kPdfRowsPerPage = 65;

// Whether a row fits the printable width of the page, printed bold or not.
using PdfRowFits = std::function<bool(QStringView row, bool bold)>;
// The text cut into lines of at most width characters that fit (when fits is
// given): CR LF (or a lone CR or LF) ends a line; a longer line breaks after
// the last blank that lets the row fit, a word longer than a row is cut.
// Tabs become blanks to the next fourth column.
QStringList wrapHelpText(const QString& text, int width = kPdfLineWidth,
                         const PdfRowFits& fits = nullptr);
// Whether line index (from 0) of the printed text prints bold: the first line
// and every line that begins with a digit.
bool pdfLineIsBold(qsizetype index, QStringView line);
// Lines, their rows and pages and which print bold. A row ends at
// kPdfLineWidth characters or where the next word would pass the printable
// width in the PDF's font, whichever comes first.
PdfLayout helpPdfLayout(const QString& text);
// Millimetres from the top edge of an A4 page to the top of a print row; the
// text starts in print column 5, kPdfLeftMm from the left edge, and ends by
// kPdfRightMm: the right margin is as wide as the left.
double pdfRowMm(int row);
inline constexpr double kPdfLeftMm = 17.01;
inline constexpr double kPdfRightMm = 210.0 - kPdfLeftMm;
// The PDF file: APPDIR + separator + "Kovrin-" + text of "bhelpcap" + ".pdf".
QString helpPdfPath();
// Writes the PDF of a layout; false when the file cannot be written.
bool writeHelpPdf(const PdfLayout& layout, const QString& path);
// Prints the text to the help PDF and opens it with its associated program.
void PDFOUTHELP(const QString& text);

// ---- About box and mail ----------------------------------------------------------

// The system part of the about box's facts, from the system helpers:
// platform, bit width, processor speed, OS, build and service pack.
AboutFacts systemAboutFacts();
// The information text of the about box, lines separated by CR LF.
QString aboutText(const AboutFacts& facts);
// A MySQL server version number written as major.minor.patch, the patch with
// two digits (100508 gives "10.5.08").
QString mysqlVersionText(unsigned long version);
// The processor speed in GHz with three decimals (2893 gives "2.893").
QString cpuGhzText(int mhz);

void SHOWABOUT();
void CLOSEABOUT();
// The about box while it is open, else nullptr.
QWidget* abForm();

// The feedback address: the installation setting FeedbackAddress.
QString feedbackAddress();
// "mailto:" + the address + "?cc=&bcc=&subject=Kovrin%20Feedback:".
QString feedbackMailLink();
void SENDAUTHMAIL();

}  // namespace kovrin
