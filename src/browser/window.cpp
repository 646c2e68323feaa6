#include "browser/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <algorithm>
#include <functional>

#include "browser/boxtext.h"
#include "browser/browser.h"
#include "browser/view.h"
#include "common/fspath.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/elidedlabel.h"
#include "kit/kit.h"

namespace kovrin {

namespace {

void removeIndexFile(const BrowserContext& ctx) {
  const QString f = tempIndexFile(ctx);
  if (QFile::exists(f)) QFile::remove(f);
}

QString pad5(std::uint32_t n) {
  // Padded to five, never cut: six-digit record numbers show whole.
  return QString::number(n).rightJustified(5, QLatin1Char(' '));
}

void invalidateAll(QLayout* l) {
  if (!l) return;
  l->invalidate();
  for (int i = 0; i < l->count(); ++i) invalidateAll(l->itemAt(i)->layout());
}

QString tablePath(int which, const BrowserContext& ctx) {
  return which == 1 ? ctx.SQLFILE : which == 2 ? ctx.MGRFILE : ctx.DBFOFILE;
}

// The table in a new work area under the alias "sdb", which becomes the
// current one, and its marks; nullptr after the error box when it cannot be
// opened for writing or its marks cannot be read (a mark missed would be
// removed with the others unseen), the previous work area current again.
dbf::Table* openTable(const QString& path, int previousArea, const BrowserContext& ctx,
                      std::vector<std::uint32_t>& marks) {
  if (dbf::Table* old = dbf::byAlias("sdb")) old->close();
  const bool opened = dbf::use(fsPath(path), "sdb", dbf::Share::Exclusive, true);
  dbf::Table& sdb = dbf::area();
  QString why;
  if (!opened)
    why = libraryText(sdb.error());
  else if (sdb.readOnly())
    why = T("bfreadonly").arg(path);
  else if (auto flagged = sdb.flaggedRecNos())
    marks = std::move(*flagged);
  else
    why = libraryText(sdb.error());
  if (why.isEmpty()) return &sdb;
  sdb.close();
  dbf::select(previousArea);
  kit::msgStop(boxText("bfnotopen", why), errorTitle());
  removeIndexFile(ctx);
  return nullptr;
}

}  // namespace

QString tempIndexFile(const BrowserContext& c) {
  return QDir(c.APPDIR).filePath(QStringLiteral("kovrin.ntx"));
}

// ---------------------------------------------------------------- opening

BrowserWindow::BrowserWindow(dbf::Table& sdb, const QString& path, int previousArea,
                             const BrowserContext& ctx, const std::vector<std::uint32_t>& marks,
                             QWidget* parent)
    : QDialog(parent),
      m_sdb(sdb),
      m_path(path),
      m_file(path),
      m_previousArea(previousArea),
      m_ctx(ctx),
      m_sort(ctx.sort ? *ctx.sort : m_ownSort) {
  resetSortState();
  setObjectName(QStringLiteral("bForm"));
  setWindowTitle(QStringLiteral("Kovrin - ") + path);
  // Modal towards the main window only: the help window, the about box and
  // the mail opened from here stay usable.
  setWindowModality(Qt::WindowModal);
  setGeometry(0, 0, 820, 540);
  const QFont font = appFont();
  buildStatusBar(font);
  resize(openingWidth(), 540);
  buildBrowse(font);
  buildMenu();
  buildHotKeys();
  m_sort.SRTDESC = true;
  m_browse->columnsBetterAutoFit();
  collectMarks(marks);
  showFirstRecord();
}

BrowserWindow::~BrowserWindow() {
  // The grid goes before its table.
  delete m_browse;
  if (!m_sdb.close()) kit::msgStop(T("dbclose").arg(libraryText(m_sdb.error())), errorTitle());
  dbf::select(m_previousArea);
  removeIndexFile(m_ctx);
}

BrowserWindow* BrowserWindow::current() {
  // The window is modal, so there is one at most.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<BrowserWindow*>(w)) return b;
  return nullptr;
}

void BrowserWindow::resetSortState() {
  m_sort.AHICON.clear();
  for (int i = 0; i < m_sdb.fieldCount(); ++i) m_sort.AHICON << QStringLiteral("HEAD_BL");
  m_sort.SRTCOL = 1;
  if (!m_sort.AHICON.isEmpty()) m_sort.AHICON[0] = QStringLiteral("SORT_AZ");
}

QFont BrowserWindow::appFont() const {
  QFont f = m_ctx.APPFONTNAME.isEmpty() ? QApplication::font() : QFont(m_ctx.APPFONTNAME);
  f.setPointSize(std::max(1, int(m_ctx.APPFONTSIZE)));
  f.setBold(false);
  return f;
}

void BrowserWindow::buildStatusBar(const QFont& font) {
  m_status = new QStatusBar(this);
  m_status->setObjectName(QStringLiteral("StatusBar"));
  m_status->setSizeGripEnabled(false);
  m_counter = new QLabel(QStringLiteral(" "), m_status);
  m_counter->setObjectName(QStringLiteral("counter"));
  // Where the hints must give way they end in an ellipsis, whole in the
  // tool tip.
  m_tip1 = new kit::ElidedLabel(T("dbedtip1"), m_status);
  m_tip2 = new kit::ElidedLabel(T("dbedtip2"), m_status);
  m_tip1->setObjectName(QStringLiteral("dbedtip1"));
  m_tip2->setObjectName(QStringLiteral("dbedtip2"));
  for (QLabel* tip : {m_tip1, m_tip2})
    tip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_status->addWidget(m_counter, 1);
  m_status->addWidget(m_tip1, 370);
  m_status->addWidget(m_tip2, 300);
  fitStatusBar(font);
}

int BrowserWindow::screenWidth() const {
  if (m_ctx.SCRWIDTH > 0) return m_ctx.SCRWIDTH;
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry().width() : 0;
}

void BrowserWindow::fitStatusBar(const QFont& font) {
  // The counter always shows whole, each hint at least as wide as it needs.
  // The window opens wide enough for all of it; where even the screen is too
  // narrow for that, the status bar takes a smaller font.
  const int screen = screenWidth();
  QFont f = font;
  for (;;) {
    m_status->setFont(f);
    const QFontMetrics fm(f);
    m_counter->setMinimumWidth(
        std::max(70, fm.horizontalAdvance(QStringLiteral("  ") + T("dbsumrec") +
                                          QStringLiteral(" 000000 / 000000  "))));
    for (auto [tip, width] : {std::pair{m_tip1, 370}, std::pair{m_tip2, 300}}) {
      // Three blanks after a hint, as between the hints within it.
      tip->setMaximumWidth(
          std::max(width, fm.horizontalAdvance(tip->text() + QStringLiteral("   "))));
      tip->setMinimumWidth(tip->maximumWidth());
    }
    // The status bar's items stand in a layout within its own.
    invalidateAll(m_status->layout());
    m_wholeStatusWidth = m_status->minimumSizeHint().width();
    if (screen <= 0 || m_wholeStatusWidth <= screen || f.pointSize() <= 6) break;
    f.setPointSize(f.pointSize() - 1);
  }
  m_statusFont = f;
  for (QLabel* tip : {m_tip1, m_tip2}) tip->setMinimumWidth(0);
  invalidateAll(m_status->layout());
}

int BrowserWindow::openingWidth() const {
  // Wider than its usual 820 where the status bar needs it, within the screen.
  const int screen = screenWidth();
  return std::max(820, screen > 0 ? std::min(m_wholeStatusWidth, screen) : m_wholeStatusWidth);
}

void BrowserWindow::buildBrowse(const QFont& font) {
  m_browse = new TMyBrowse(m_sdb, this);
  TMyBrowse* b = m_browse;
  b->setObjectName(QStringLiteral("brdbedit"));
  b->setFont(font);
  b->setGeometry(10, 10, 610, 390);
  b->loadHeaderImages(m_sort.AHICON);
  b->setToolTip(T("dbetooltip").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The handlers are the browser's entry points, which reach this window.
  b->onChange = [] { ROWCHANGED(); };
  b->onRightClick = [] { SHOWCONMENU(); };
  b->onHeaderClick = [](int column) { COLHCLICK(column); };
  b->browseModel()->writeCheck = [this] { return notWritable(); };
}

void BrowserWindow::buildMenu() {
  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("condbmenu"));
  auto item = [this](const char* name, const QString& caption, std::function<void()> action) {
    QAction* act = m_menu->addAction(kit::menuText(caption));
    act->setObjectName(QString::fromLatin1(name));
    QObject::connect(act, &QAction::triggered, this, [action] { action(); });
    return act;
  };
  item("cdbredit", T("condbedit"), [this] {
    QCoreApplication::postEvent(m_browse,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
  });
  item("cdbrmark", T("condbmark"), [] { TOGGLEMARKREC(); });
  item("cdbrins", T("condbins"), [] { RECINS(); });
  item("cdbradd", T("condbadd"), [this] { m_browse->appendItem(); });
  item("cdbrdel", T("condbdel"), [] { RECDEL(); });
  m_rmdel = item("cdbrmdel", T("condbmarkdel"), [] { RECMARKDEL(); });
  m_menu->addSeparator();
  item("cdbexcel", T("condbexcel"), [this] { EXTOEXCEL(*m_browse, m_path); });
  item("cdboffice", T("condboffice"), [this] { EXTOOPENOFFICE(*m_browse, m_path); });
  m_menu->addSeparator();
  item("cdbhelp", T("condbhelp"), [] { SHOWHELP(); });
  item("cdbmail", T("sendmail"), [] { SENDAUTHMAIL(); });
  item("cdbabout", T("about"), [] { SHOWABOUT(); });
  m_menu->addSeparator();
  item("cdbexit", T("condbexit"), [this] { close(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(this, &QWidget::customContextMenuRequested, this,
                   [](const QPoint&) { SHOWCONMENU(); });
}

bool BrowserWindow::hotKey(int key) {
  switch (key) {
    case Qt::Key_F1:
      SHOWHELP();
      return true;
    case Qt::Key_F4:
    case Qt::Key_F5:
      // The export reads the rows anew: a cell being edited ends first.
      if (!m_browse->finishEdit()) return true;
      if (key == Qt::Key_F4)
        EXTOEXCEL(*m_browse, m_path);
      else
        EXTOOPENOFFICE(*m_browse, m_path);
      return true;
    case Qt::Key_Insert:
      RECINS();
      return true;
    case Qt::Key_Space:
      TOGGLEMARKREC();
      return true;
    case Qt::Key_Delete:
      RECDEL();
      return true;
    default:
      return false;
  }
}

void BrowserWindow::buildHotKeys() {
  // The browse hands them over as well, for the moments its window is not
  // the active one (just after a box closed).
  for (int key :
       {Qt::Key_F1, Qt::Key_F4, Qt::Key_F5, Qt::Key_Insert, Qt::Key_Space, Qt::Key_Delete}) {
    auto* s = new QShortcut(QKeySequence(key), this);
    s->setContext(Qt::WindowShortcut);
    QObject::connect(s, &QShortcut::activated, this, [this, key] { hotKey(key); });
  }
  m_browse->onKey = [this](int key) { return hotKey(key); };
  // Escape is the dialog's own: it closes the window, but first gives up an
  // edit in a cell when one is open.
}

void BrowserWindow::collectMarks(const std::vector<std::uint32_t>& marks) {
  // Every flagged record, in record-number order, read from the file in
  // large pieces rather than record by record.
  for (std::uint32_t r : marks) m_browse->aCargo().append(r);
  m_rmdel->setEnabled(!m_browse->aCargo().isEmpty());
}

void BrowserWindow::showFirstRecord() {
  m_sdb.goTo(1);
  m_browse->refresh();
  rowChanged();
  bformResize();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
  }
  m_browse->setFocus();
}

// ---------------------------------------------------------------- handlers

void BrowserWindow::closeEvent(QCloseEvent* e) {
  // A text typed into a cell reaches the table first; one that is refused
  // keeps the window open with its editor, after the box.
  if (m_browse && !m_browse->finishEdit()) return e->ignore();
  QDialog::closeEvent(e);
}

void BrowserWindow::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  BFORMRESIZE();
}

void BrowserWindow::bformResize() {
  if (!m_browse || !m_status) return;
  const int w = width(), h = height();
  m_browse->setGeometry(10, 10, std::max(0, w - 35), std::max(0, h - 80));
  m_browse->setFont(appFont());
  m_status->setFont(m_statusFont);
  const int sh = m_status->sizeHint().height();
  m_status->setGeometry(0, h - sh, w, sh);
}

void BrowserWindow::rowChanged() {
  if (!m_counter) return;
  m_counter->setText(QStringLiteral("  ") + T("dbsumrec") + QStringLiteral(" ") +
                     pad5(m_sdb.recNo()) + QStringLiteral(" / ") + pad5(m_sdb.recCount()));
}

void BrowserWindow::colHClick(int column) {
  if (column < 1 || column > m_sdb.fieldCount()) return;
  // The rows are read anew: a cell being edited ends first.
  if (!m_browse->finishEdit()) return;
  BrowseSort& s = m_sort;
  if (s.SRTCOL >= 1 && s.SRTCOL <= s.AHICON.size())
    s.AHICON[s.SRTCOL - 1] = QStringLiteral("HEAD_BL");
  if (s.SRTDESC) {
    s.SRTDESC = false;
    s.AHICON[column - 1] = QStringLiteral("SORT_AZ");
  } else {
    s.SRTDESC = true;
    s.AHICON[column - 1] = QStringLiteral("SORT_ZA");
  }
  m_browse->loadHeaderImages(s.AHICON);
  const std::string name = m_sdb.fields()[std::size_t(column - 1)].name;
  if (!m_sdb.createIndex(fsPath(tempIndexFile(m_ctx)), "colidx", name, s.SRTDESC)) {
    // No room for the index file: the sort still works from memory.
    m_sdb.createIndex({}, "colidx", name, s.SRTDESC);
  }
  m_sdb.goTop();
  QCoreApplication::postEvent(m_browse,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier));
  m_browse->refresh();
  s.SRTCOL = column;
  rowChanged();
}

void BrowserWindow::showConMenu() {
  m_menu->popup(QCursor::pos());
}

// ---------------------------------------------------------------- entry points

QDialog* openBrowser(int which, const BrowserContext& ctx) {
  const QString path = tablePath(which, ctx);
  if (which == 1) {
    kit::shellOpen(path);
    removeIndexFile(ctx);
    return nullptr;
  }
  closeBrowser();
  const int previousArea = dbf::selected();
  std::vector<std::uint32_t> marks;
  dbf::Table* sdb = openTable(path, previousArea, ctx, marks);
  if (!sdb) return nullptr;
  QWidget* parent = ctx.parent ? ctx.parent : QApplication::activeWindow();
  auto* form = new BrowserWindow(*sdb, path, previousArea, ctx, marks, parent);
  kit::registerWindow(form);
  return form;
}

void closeBrowser() {
  if (BrowserWindow* w = BrowserWindow::current()) {
    w->hide();
    delete w;
  }
}

bool EDITDB(int which, const BrowserContext& ctx) {
  if (QDialog* form = openBrowser(which, ctx)) {
    form->exec();
    closeBrowser();
  }
  return true;
}

TMyBrowse* currentBrowse() {
  BrowserWindow* w = BrowserWindow::current();
  return w ? w->browse() : nullptr;
}

void BFORMRESIZE() {
  if (BrowserWindow* w = BrowserWindow::current()) w->bformResize();
}

void ROWCHANGED() {
  if (BrowserWindow* w = BrowserWindow::current()) w->rowChanged();
}

void COLHCLICK(int column) {
  if (BrowserWindow* w = BrowserWindow::current()) w->colHClick(column);
}

void SHOWCONMENU() {
  if (BrowserWindow* w = BrowserWindow::current()) w->showConMenu();
}

}  // namespace kovrin
