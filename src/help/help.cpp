#include "help/help.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "help/rtf.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "platform/resmodule.h"

namespace kovrin {

namespace {

HelpServices& services() {
  static HelpServices s;
  return s;
}

// The help window: a plain top-level window, never modal, at most one.
class HelpForm : public QWidget {
 public:
  HelpForm() {
    setObjectName(QStringLiteral("hForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Kovrin - ") + T("bhelpcap"));
    setWindowIcon(QIcon(QStringLiteral(":/mainicon")));
    setGeometry(0, 0, 560, 500);

    m_box = new QTextBrowser(this);
    m_box->setObjectName(QStringLiteral("bxhelp"));
    m_box->setGeometry(10, 10, 520, 400);
    m_box->setReadOnly(true);
    // Lines are as the document breaks them; a long one scrolls sideways.
    m_box->setLineWrapMode(QTextEdit::NoWrap);
    m_box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Links go through the kit like every other shell open.
    m_box->setOpenLinks(false);
    connect(m_box, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { kit::shellOpen(url.toString()); });

    m_pdf = new QPushButton(T("bpdfcap"), this);
    m_pdf->setObjectName(QStringLiteral("bhpdf"));
    m_pdf->setToolTip(T("bpdftip"));
    m_pdf->setGeometry(300, 430, 100, 25);
    connect(m_pdf, &QPushButton::clicked, this, [this] {
      QString text = m_box->toPlainText();
      text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
      PDFOUTHELP(text);
    });

    m_exit = new QPushButton(T("bclosecap"), this);
    m_exit->setObjectName(QStringLiteral("bhexit"));
    m_exit->setToolTip(T("bhclosetip"));
    m_exit->setGeometry(300, 430, 100, 25);
    connect(m_exit, &QPushButton::clicked, this, [] { CLOSEHELP(); });

    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this, [] { CLOSEHELP(); });
    esc->setContext(Qt::WindowShortcut);
  }

  bool load(const QByteArray& rtfBytes) {
    readRtf(rtfBytes, *m_box->document());
    // The box's cursor moved on with the text read in; the help opens at its start.
    m_box->moveCursor(QTextCursor::Start);
    return true;
  }

  void place() {
    const QRect outer = frameGeometry();
    const int W = outer.width();
    const int H = outer.height();
    m_pdf->setGeometry(W / 2 - 60, H - 80, 100, 25);
    m_exit->setGeometry(W - 140, m_pdf->y(), m_pdf->width(), m_pdf->height());
    m_box->setGeometry(10, 10, qMax(1, W - 40), qMax(1, H - 100));
  }

  QTextBrowser* box() const { return m_box; }
  bool closing() const { return m_closing; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    HLPRESIZE();
  }
  void closeEvent(QCloseEvent* e) override {
    m_closing = true;
    QWidget::closeEvent(e);
    reapplyAppFont();
  }

 private:
  QTextBrowser* m_box = nullptr;
  QPushButton* m_pdf = nullptr;
  QPushButton* m_exit = nullptr;
  bool m_closing = false;
};

QPointer<HelpForm> g_help;

// Paragraphs longer than this keep their shaped glyphs once laid out.
constexpr int kCachedBlockLength = 4096;
// Qt's text box never ends laying out a document taller than about 2^23
// pixels, and takes seconds well below that; a help file is shown as far as
// this height (some 40,000 lines of 12 points, or 1,000 of the reader's
// largest size, 500 points).
constexpr double kMaxDocumentHeight = 1 << 20;
// The box's layout costs time for every run and every character as well,
// however few lines they make: one paragraph of 4 million one-letter runs
// took 14 s and more. A help file is shown as far as these; either takes
// the box about a second at most.
constexpr rtf::Limits kMaxContent{.runs = std::size_t(1) << 17, .characters = std::size_t(1) << 21};

// A generous height of a line of text at a size, whatever its font: asking
// each font for its own would look up every family of a large font table.
double lineHeightOf(double points) {
  static const double dpi = [] {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
  }();
  return qMax(points, 1.0) * dpi / 72 * 1.5;
}

// The Qt formats of a document's character formats, each made once: a large
// file has few distinct formats but many runs, and a long link target would
// otherwise be converted again for every run of it.
class Formats {
 public:
  explicit Formats(const rtf::Document& d) : m_d(d), m_links(d.links.size()) {
    // The first entry of a number counts, as in rtf::Document::font.
    for (const rtf::Font& f : d.fonts)
      m_fonts.try_emplace(f.number, QString::fromUtf8(f.name).trimmed());
  }

  struct Made {
    QTextCharFormat format;
    double lineHeight;  // of one line of text in it, in pixels
  };
  // The family a font number is shown in. Qt looks for a substitute of each
  // family the system lacks, which takes a millisecond or more; past the
  // first few such families the text keeps the document's font.
  QString shownFamily(int number) {
    const QString name = family(number);
    if (name.isEmpty() || installed().contains(name.toCaseFolded())) return name;
    if (m_missing.contains(name)) return name;
    if (m_missing.size() >= kMaxMissingFamilies) return QString();
    m_missing.insert(name);
    return name;
  }

  const Made& of(const rtf::CharFormat& f) {
    auto it = m_formats.find(f);
    if (it == m_formats.end()) {
      QTextCharFormat cf = make(f);
      const double height = lineHeightOf(cf.fontPointSize());
      it = m_formats.emplace(f, Made{std::move(cf), height}).first;
    }
    return it->second;
  }

  // The family of a font number; empty when the table has no name for it.
  QString family(int number) const {
    const auto it = m_fonts.find(number);
    return it == m_fonts.end() ? QString() : it->second;
  }

 private:
  QTextCharFormat make(const rtf::CharFormat& f) {
    QTextCharFormat cf;
    const int number = f.font >= 0 && m_fonts.count(f.font) ? f.font : m_d.defaultFont;
    if (const QString name = shownFamily(number); !name.isEmpty()) {
      cf.setFontFamilies(QStringList{name});
      // Qt hashes a list of families as nothing but its type, so formats
      // that differ only in their font would all be compared with each
      // other; the font's number tells them apart.
      cf.setProperty(kFontNumberProperty, number);
    }
    cf.setFontPointSize(f.halfPoints / 2.0);
    cf.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    cf.setFontItalic(f.italic);
    cf.setFontUnderline(f.underline);
    bool coloured = false;
    if (f.color > 0 && std::size_t(f.color) < m_d.colors.size()) {
      const rtf::Color& c = m_d.colors[std::size_t(f.color)];
      if (!c.automatic) {
        cf.setForeground(QColor(c.red, c.green, c.blue));
        coloured = true;
      }
    }
    if (f.link >= 0 && std::size_t(f.link) < m_links.size()) {
      QString& href = m_links[std::size_t(f.link)];
      if (href.isNull()) href = QString::fromUtf8(m_d.links[std::size_t(f.link)]);
      cf.setAnchor(true);
      cf.setAnchorHref(href);
      cf.setFontUnderline(true);
      if (!coloured) cf.setForeground(QColor(0, 0, 255));
    }
    return cf;
  }

  const rtf::Document& m_d;
  std::unordered_map<int, QString> m_fonts;
  std::vector<QString> m_links;
  std::map<rtf::CharFormat, Made> m_formats;
  QSet<QString> m_missing;
  static constexpr qsizetype kMaxMissingFamilies = 64;
  static const QSet<QString>& installed() {
    static const QSet<QString> families = [] {
      QSet<QString> set;
      for (const QString& f : QFontDatabase::families()) set.insert(f.toCaseFolded());
      return set;
    }();
    return families;
  }
  static constexpr int kFontNumberProperty = QTextFormat::UserProperty + 1;
};

// The line breaks inside a run's text (U+2028 in UTF-8, or a line feed).
qsizetype lineBreaks(const std::string& text) {
  qsizetype n = qsizetype(std::count(text.begin(), text.end(), '\n'));
  for (std::size_t at = text.find("\xE2\x80\xA8"); at != std::string::npos;
       at = text.find("\xE2\x80\xA8", at + 3))
    ++n;
  return n;
}

Qt::Alignment alignment(rtf::Align a) {
  switch (a) {
    case rtf::Align::Center:
      return Qt::AlignHCenter;
    case rtf::Align::Right:
      return Qt::AlignRight;
    case rtf::Align::Justify:
      return Qt::AlignJustify;
    case rtf::Align::Left:
      break;
  }
  return Qt::AlignLeft;
}

}  // namespace

void setHelpServices(HelpServices s) {
  services() = std::move(s);
}

const HelpServices& helpServices() {
  return services();
}

HelpContext helpContext() {
  return services().context ? services().context() : HelpContext{};
}

void reapplyAppFont() {
  if (services().reapplyAppFont) services().reapplyAppFont();
}

std::unique_ptr<QTextDocument> rtfToDocument(const QByteArray& bytes) {
  auto doc = std::make_unique<QTextDocument>();
  readRtf(bytes, *doc);
  return doc;
}

void readRtf(const QByteArray& bytes, QTextDocument& doc) {
  const rtf::Document d =
      rtf::parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), kMaxContent);
  Formats formats(d);
  if (const QString family = formats.family(d.defaultFont); !family.isEmpty()) {
    QFont base(family);
    base.setPointSizeF(12);
    doc.setDefaultFont(base);
  }
  // The help is read-only: no undo steps. One edit block for the whole
  // document, or each insert would lay out its paragraph again for the
  // cursor's position, which is quadratic in a long paragraph.
  doc.setUndoRedoEnabled(false);
  QTextCursor cursor(&doc);
  cursor.beginEditBlock();
  // The height so far, paragraph by paragraph: each line as tall as the
  // tallest text in its paragraph, an empty one as the text before it.
  double height = 0;
  double lineHeight = lineHeightOf(doc.defaultFont().pointSizeF());
  bool first = true;
  bool cut = false;
  for (const rtf::Paragraph& p : d.paragraphs) {
    qsizetype lines = 1;
    if (!p.runs.empty()) lineHeight = 0;
    for (const rtf::Run& r : p.runs) {
      lineHeight = qMax(lineHeight, formats.of(r.format).lineHeight);
      lines += lineBreaks(r.text);
    }
    if (!first && height + lineHeight > kMaxDocumentHeight) break;
    // A paragraph of many line breaks is cut after the last line that fits.
    qsizetype linesLeft = qMax<qsizetype>(1, qsizetype((kMaxDocumentHeight - height) / lineHeight));
    height += lineHeight * double(qMin(lines, linesLeft));
    QTextBlockFormat bf;
    bf.setAlignment(alignment(p.align));
    if (first)
      cursor.setBlockFormat(bf);
    else
      cursor.insertBlock(bf);
    first = false;
    // An empty line keeps the height of the text around it.
    if (!p.runs.empty()) cursor.setBlockCharFormat(formats.of(p.runs.front().format).format);
    for (const rtf::Run& r : p.runs) {
      const QTextCharFormat& format = formats.of(r.format).format;
      // Line feeds would split the block; the reader gives none, a damaged
      // file might through its font or field texts.
      QString text = QString::fromUtf8(r.text);
      text.replace(QLatin1Char('\n'), QChar::LineSeparator);
      const qsizetype breaks = text.count(QChar::LineSeparator);
      if (breaks >= linesLeft) {
        qsizetype at = -1;
        for (qsizetype k = 0; k < linesLeft; ++k) at = text.indexOf(QChar::LineSeparator, at + 1);
        text.truncate(at);
        cursor.insertText(text, format);
        cut = true;
        break;
      }
      linesLeft -= breaks;
      cursor.insertText(text, format);
    }
    if (cut || height >= kMaxDocumentHeight) break;
  }
  // A long paragraph keeps its shaped glyphs after the layout; the box would
  // otherwise shape the whole line again for the cursor when it is shown.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.length() > kCachedBlockLength) b.layout()->setCacheEnabled(true);
  cursor.endEditBlock();
}

QString helpFileName() {
  return QStringLiteral("Kovrin-") + T("bhelpcap") + QStringLiteral(".rtf");
}

QWidget* hForm() {
  return g_help;
}

void SHOWHELP() {
  if (g_help && !g_help->closing()) {
    // A minimized window comes back as it was; a maximized one stays so.
    g_help->setWindowState(g_help->windowState() & ~Qt::WindowMinimized);
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
    g_help->box()->setFocus();
    return;
  }
  const QString name = helpFileName();
  // An existing file stays as it is: the user may have edited it.
  if (!QFileInfo::exists(name)) {
    const int id = helpContext().language == QLatin1String("DE") ? 1002 : 1001;
    if (RCDATATOFILE(id, name) <= 0) {
      kit::msgStop(T("nohelpfile"), QStringLiteral("Kovrin - ") + T("msgerror"));
      return;
    }
  }
  // A named pipe or a device of that name would be read for ever.
  QFile f(name);
  if (!QFileInfo(name).isFile() || !f.open(QIODevice::ReadOnly)) {
    kit::msgStop(T("nohelpfile"), QStringLiteral("Kovrin - ") + T("msgerror"));
    return;
  }
  const QByteArray bytes = f.readAll();
  f.close();

  auto* form = new HelpForm;
  g_help = form;
  form->load(bytes);
  const HelpContext a = helpContext();
  const int width = a.screenWidth > 0 ? int(a.screenWidth * a.screenCorr * 0.47) : 560;
  const int height = a.screenHeight > 0 ? int(a.screenHeight * 0.6) : 500;
  // Outer size and place; the frame is known once the window is shown, so
  // both are set again then.
  auto place = [form, width, height] {
    const QRect outer = form->frameGeometry();
    const QRect inner = form->geometry();
    form->resize(qMax(1, width - (outer.width() - inner.width())),
                 qMax(1, height - (outer.height() - inner.height())));
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect g = s->availableGeometry();
      form->move(g.x() + (g.width() - width) / 2, g.y() + (g.height() - height) / 2);
    }
  };
  place();
  HLPRESIZE();
  form->box()->setFocus();
  form->show();
  place();
  form->box()->setFocus();
}

void HLPRESIZE() {
  if (g_help) g_help->place();
}

void CLOSEHELP() {
  if (g_help && !g_help->closing()) {
    g_help->close();  // its close handler sets the application font again
    return;
  }
  reapplyAppFont();
}

}  // namespace kovrin
