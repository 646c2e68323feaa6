/*
 * Builds and runs the main window: a context menu, a status bar with lamp, date and clock, and the
 * controls for the three files, the date range, the two check boxes, the results display, the run
 * button and the progress meter. Each control hands its action to a free routine such as
 * SETSQLFILE, PROCMGR or APPCLOSE. One main window at a time lives in g_form: DEFINEMFORM creates
 * it and deletes any earlier one, then ACTIVATEMFORM shows it and runs APPINIT, which places it,
 * loads settings, lays it out, applies the language and chooses the database backend. APPCLOSE is
 * the single way out: it saves settings, drops the MySQL connection, closes every window and
 * table, then ends the process. closeEvent sends a user's close of the main window through
 * APPCLOSE, and g_closing lets that window accept the close only once the end has begun.
 */
#include "app/mform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolTip>

#include "app/appstate.h"
#include "app/backend.h"
#include "app/boxes.h"
#include "app/browse.h"
#include "app/inputs.h"
#include "app/langswitch.h"
#include "app/layout.h"
#include "app/procmgr.h"
#include "app/settings.h"
#include "app/status.h"
#include "dbf/dbf.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/elidedlabel.h"
#include "kit/kit.h"
#include "kit/progressmeter.h"
#include "platform/instance.h"

namespace kovrin {

namespace {

// The current main window; a QPointer, so it reads null once the window is deleted, which every
// routine below checks before use.
QPointer<MainForm> g_form;
// Set by APPCLOSE and cleared by DEFINEMFORM; while set, the main window accepts close events and
// further APPCLOSE calls return at once.
bool g_closing = false;

// The hook that setProcessExit installs; a function-local static, so it exists on first use even
// when nothing has set it yet.
std::function<void(int)>& processExit() {
  static std::function<void(int)> fn;
  return fn;
}

// With a hook set, the hook alone decides how the process ends; without one, the running event
// loop is asked to return the code from exec().
void endProcess(int code) {
  if (processExit())
    processExit()(code);
  else
    QCoreApplication::exit(code);
}

QString langText(const char* key) {
  return lang().GetLangVar(key);
}

// Placed at its top-left corner and sized to its text; a later text change needs another
// adjustSize, which autoSizeLabels does for the row captions.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int col, int row) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setAlignment(Qt::AlignCenter);
  l->move(col, row);
  l->adjustSize();
  return l;
}

// A label used as a display: sunken edge, one line, not editable. Paths and
// results are shown as they are, never read as markup.
QLabel* makeDisplay(QWidget* parent, const char* name, const char* tipKey, const QRect& r) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->setToolTip(langText(tipKey));
  l->setGeometry(r);
  return l;
}

// Caption and tip come from language keys built from the name, e.g. "bsql" reads "bsqlcap" and
// "bsqltip". The connection's context is the button, so the copied action goes with it.
QPushButton* makeButton(QWidget* parent, const char* name, const QRect& r,
                        std::function<void()> action) {
  const QString n = QString::fromLatin1(name);
  auto* b = new QPushButton(langText((n + QStringLiteral("cap")).toLatin1().constData()), parent);
  b->setObjectName(n);
  b->setToolTip(langText((n + QStringLiteral("tip")).toLatin1().constData()));
  b->setGeometry(r);
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
  return b;
}

// A date picker behind its caption in the row of the date range; every change
// checks the range.
kit::DatePicker* makeDatePicker(QWidget* parent, QLabel*& l, const char* labelName,
                                const char* captionKey, const char* name, const char* tipKey,
                                int col) {
  // The caption sits at row 153, the picker 10 pixels right of the caption's measured width at row
  // 148; with a caption at column 21 and 60 wide, the picker starts at column 91.
  l = makeLabel(parent, labelName, langText(captionKey), col, 153);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* p = new kit::DatePicker(parent);
  p->setObjectName(QString::fromLatin1(name));
  p->setToolTip(langText(tipKey));
  p->setDisplayFormat(dateFormatPattern());
  p->setGeometry(l->x() + l->width() + 10, 148, 120, 24);
  // A date being typed keeps the focus; it goes to Run once the date is done.
  QObject::connect(p, &kit::DatePicker::changed, parent, [p] { CHECKDATERANGE(!p->typing()); });
  QObject::connect(p, &kit::DatePicker::editingFinished, parent, [] { dateEditingFinished(); });
  return p;
}

// The caption passes through kit::menuText; checkable items carry the marks of the chosen backend
// and language.
QAction* makeItem(QMenu* menu, const char* name, const QString& text, std::function<void()> action,
                  bool checkable = false) {
  QAction* a = menu->addAction(kit::menuText(text));
  a->setObjectName(QString::fromLatin1(name));
  a->setCheckable(checkable);
  QObject::connect(a, &QAction::triggered, a, [action] { action(); });
  return a;
}

QMenu* makeSubmenu(QMenu* menu, const char* name, const QString& title) {
  QMenu* m = menu->addMenu(title);
  m->setObjectName(QString::fromLatin1(name));
  return m;
}

// Images come from the Qt resources by name, e.g. "LED_ATT" reads ":/LED_ATT".
QPixmap lampPixmap(const QString& name) {
  return QPixmap(QStringLiteral(":/") + name);
}

}  // namespace

// The font is APPFONTNAME, or the application font's family when that is empty, at the whole part
// of APPFONTSIZE but at least 1: 8.5 gives 8, 0.4 gives 1.
MainForm::MainForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  const AppState& a = app();
  setObjectName(QStringLiteral("mForm"));
  setWindowTitle(QStringLiteral("Kovrin"));
  // Minimize box but no maximize box; the border stays sizable.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(QStringLiteral(":/mainicon")));
  QFont f(a.APPFONTNAME.isEmpty() ? QApplication::font().family() : a.APPFONTNAME);
  f.setPointSize(qMax(1, int(a.APPFONTSIZE)));
  setFont(f);
  resize(700, 480);

  buildMenu(a);
  buildStatusBar();
  buildControls();

  // Window keys, while the window or one of its controls has the focus.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, [] { SHOWHELP(); });
  help->setContext(Qt::WindowShortcut);
  auto* quit = new QShortcut(QKeySequence(Qt::Key_Escape), this, [] { APPCLOSE(); });
  quit->setContext(Qt::WindowShortcut);

  // Multi-line tool tips: every control shows its tip wrapped at 200 pixels.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // The status bar is placed by hand at the bottom; resizeEvent repeats this for every new size.
  dockStatusBar();
}

// The context menu. Captions built from values show the start values; the
// backend switch rebuilds them.
void MainForm::buildMenu(const AppState& a) {
  // Each item's pointer is kept in m_c so the backend switch and the language change can reach it
  // later; the password caption never shows the value.
  MainControls& c = m_c;
  QMenu* menu = c.conmenu = new QMenu(this);
  menu->setObjectName(QStringLiteral("conmenu"));
  c.pusqlite = makeItem(
      menu, "pusqlite", QStringLiteral("SQLite3"), [] { SETSQLDB(1); }, true);
  c.poplsqlpar = makeSubmenu(menu, "poplsqlpar", langText("poplsparam"));
  c.conlscall = makeItem(c.poplsqlpar, "conlscall", QStringLiteral("OP-Call : ") + a.MSQLOPCALL,
                         [] { SETOPCALL(QStringLiteral("SQLite")); });
  c.pumysql = makeItem(
      menu, "pumysql", QStringLiteral("MySQL"), [] { SETSQLDB(2); }, true);
  QMenu* myPar = c.popmysqlpar = makeSubmenu(menu, "popmysqlpar", langText("popmsparam"));
  c.conmsserver = makeItem(myPar, "conmsserver", QStringLiteral("Server : ") + a.MSQLSERVER,
                           [] { SETMSSERVER(); });
  c.conmsport =
      makeItem(myPar, "conmsport", QStringLiteral("Port : ") + a.MSQLPORT, [] { SETMSPORT(); });
  c.conmsdb =
      makeItem(myPar, "conmsdb", QStringLiteral("DB-Name : ") + a.MSQLDB, [] { SETMSDB(); });
  c.conmsuser =
      makeItem(myPar, "conmsuser", QStringLiteral("User : ") + a.MSQLUSER, [] { SETMSUSER(); });
  c.conmspass =
      makeItem(myPar, "conmspass", QStringLiteral("Pass : <encrypted>"), [] { SETMSPASS(); });
  c.conmscall = makeItem(myPar, "conmscall", QStringLiteral("OP-Call : ") + a.MSQLOPCALL,
                         [] { SETOPCALL(QStringLiteral("MySQL")); });
  menu->addSeparator();
  c.condsql = makeItem(menu, "condsql", langText("dsqlval"), [] { SETSQLFILE(true); });
  c.condmgr = makeItem(menu, "condmgr", langText("dmgrval"), [] { SETMGRFILE(true); });
  c.condout = makeItem(menu, "condout", langText("doutval"), [] { SETOUTFILE(true); });
  menu->addSeparator();
  c.conprun = makeItem(menu, "conprun", langText("poprun"), [] { PROCMGR(); });
  menu->addSeparator();
  c.poplang = makeSubmenu(menu, "poplang", langText("poplang"));
  c.conenlang = makeItem(
      c.poplang, "conenlang", QStringLiteral("English"), [] { CHANGELANG(1); }, true);
  c.condelang = makeItem(
      c.poplang, "condelang", QStringLiteral("Deutsch"), [] { CHANGELANG(2); }, true);
  c.conhelp = makeItem(menu, "conhelp", langText("condbhelp"), [] { SHOWHELP(); });
  c.conmail = makeItem(menu, "conmail", langText("sendmail"), [] { SENDAUTHMAIL(); });
  c.conabout = makeItem(menu, "conabout", langText("about"), [] { SHOWABOUT(); });
  menu->addSeparator();
  c.conclose = makeItem(menu, "conclose", langText("condbexit"), [] { APPCLOSE(); });
}

// The status bar: state with its lamp, the date, the clock.
void MainForm::buildStatusBar() {
  MainControls& c = m_c;
  auto* bar = c.StatusBar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("StatusBar"));
  // The window border resizes it; a grip would only take room from the state text.
  bar->setSizeGripEnabled(false);
  auto* part1 = new QWidget(bar);
  auto* part1Layout = new QHBoxLayout(part1);
  part1Layout->setContentsMargins(2, 0, 2, 0);
  part1Layout->setSpacing(4);
  auto* lamp = c.StatusLamp = new QLabel(part1);
  lamp->setObjectName(QStringLiteral("StatusLamp"));
  auto* state = c.StatusText = new kit::ElidedLabel(part1);
  state->setObjectName(QStringLiteral("StatusText"));
  state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  part1Layout->addWidget(lamp);
  part1Layout->addWidget(state, 1);
  part1->setMinimumWidth(0);
  // Starts 450 wide; the ignored size policy of the state text lets it shrink when the window
  // narrows instead of holding the bar's width.
  part1->resize(450, part1->sizeHint().height());
  bar->addWidget(part1, 1);
  // The date is written once here; only the clock is refreshed by the timer.
  auto* date = c.StatusDate = new QLabel(formatDate(QDate::currentDate()), bar);
  date->setObjectName(QStringLiteral("StatusDate"));
  date->setAlignment(Qt::AlignCenter);
  date->setFixedWidth(100);
  bar->addPermanentWidget(date);
  auto* clock = c.StatusClock = new QLabel(bar);
  clock->setObjectName(QStringLiteral("StatusClock"));
  clock->setAlignment(Qt::AlignCenter);
  clock->setFixedWidth(90);
  clock->setToolTip(QStringLiteral("Clock"));
  bar->addPermanentWidget(clock);
  setStatusItem(langText("statselinfo"), QStringLiteral("LED_ATT"));
  // Ticked once now, so the clock shows a time before the first timer second has passed.
  tickClock();
  // A one-second timer owned by the window, stopping with it.
  auto* timer = new QTimer(this);
  timer->setInterval(1000);
  connect(timer, &QTimer::timeout, this, &MainForm::tickClock);
  timer->start();
}

// The controls, in their tab order. Positions are those of the first layout
// at 700 x 480; the layout replaces them.
void MainForm::buildControls() {
  MainControls& c = m_c;
  c.lsql = makeLabel(this, "lsql", langText("lsqlval"), 21, 19);
  c.tsql = makeDisplay(this, "tsql", "tsqltip", QRect(126, 14, 350, 33));
  c.bsql = makeButton(this, "bsql", QRect(483, 14, 84, 33), [] { SETSQLFILE(true); });
  c.besql = makeButton(this, "besql", QRect(574, 14, 84, 33), [] { EDITDB(1); });
  c.lmgr = makeLabel(this, "lmgr", langText("lmgrval"), 21, 62);
  c.tmgr = makeDisplay(this, "tmgr", "tmgrtip", QRect(126, 57, 350, 33));
  c.bmgr = makeButton(this, "bmgr", QRect(483, 57, 84, 33), [] { SETMGRFILE(true); });
  c.bemgr = makeButton(this, "bemgr", QRect(574, 57, 84, 33), [] { EDITDB(2); });
  c.lout = makeLabel(this, "lout", langText("loutval"), 21, 105);
  c.tout = makeDisplay(this, "tout", "touttip", QRect(126, 100, 350, 33));
  c.bout = makeButton(this, "bout", QRect(483, 100, 84, 33), [] { SETOUTFILE(true); });
  c.beout = makeButton(this, "beout", QRect(574, 100, 84, 33), [] { EDITDB(3); });

  // Both pickers in the row at 153, their captions starting at columns 21 and 266.
  c.dpfrom = makeDatePicker(this, c.ldfrom, "ldfrom", "ldfromcap", "dpfrom", "dpfromtip", 21);
  c.dpto = makeDatePicker(this, c.ldto, "ldto", "ldtocap", "dpto", "dptotip", 266);
  // A right-click on a picker opens the window's menu like anywhere else,
  // not an edit menu of the picker's own.
  for (kit::DatePicker* picker : {c.dpfrom, c.dpto})
    picker->dateEdit()->setContextMenuPolicy(Qt::NoContextMenu);

  auto* lotw = c.cblotw = new QCheckBox(langText("cblotwcap"), this);
  lotw->setObjectName(QStringLiteral("cblotw"));
  lotw->setToolTip(langText("cblotwtip"));
  lotw->setChecked(true);
  lotw->setGeometry(483, 148, 84, 33);
  auto* eqsl = c.cbeqsl = new QCheckBox(langText("cbeqslcap"), this);
  eqsl->setObjectName(QStringLiteral("cbeqsl"));
  eqsl->setToolTip(langText("cbeqsltip"));
  eqsl->setChecked(false);
  eqsl->setGeometry(574, 148, 84, 33);

  // Blue text on a sunken panel, aligned to the top so appended lines grow downwards.
  auto* results = c.tbres = makeDisplay(this, "tbres", "tbrestip", QRect(21, 192, 630, 163));
  results->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  results->setText(QStringLiteral("    "));
  QPalette blue = results->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  results->setPalette(blue);

  c.brun = makeButton(this, "brun", QRect(21, 369, 84, 33), [] { PROCMGR(); });
  auto* meter = c.pbproc = new kit::ProgressMeter(this);
  meter->setObjectName(QStringLiteral("pbproc"));
  meter->setRange(0, 100);
  meter->setValue(0);
  meter->setGeometry(126, 369, 294, 33);
  // Hidden until progressStart shows it for a run.
  meter->hide();
  c.bhelp = makeButton(this, "bhelp", QRect(448, 369, 84, 33), [] { SHOWHELP(); });
  QPushButton* exitButton = c.bexit =
      makeButton(this, "bexit", QRect(567, 369, 84, 33), [] { APPCLOSE(); });
  QFont bold = exitButton->font();
  bold.setBold(true);
  exitButton->setFont(bold);
}

// The lamp name is kept in m_lamp and in the label's "lamp" property; each part is skipped while
// its control does not exist yet.
void MainForm::setStatusItem(const QString& text, const QString& lampName) {
  m_lamp = lampName;
  QLabel* lamp = m_c.StatusLamp;
  kit::ElidedLabel* state = m_c.StatusText;
  if (lamp) {
    lamp->setPixmap(lampPixmap(lampName));
    lamp->setProperty("lamp", lampName);
  }
  if (state) {
    state->setText(text);
    state->fitText();
  }
  // A long handler may follow (a check, the run): show the state before it.
  if (lamp && lamp->isVisible()) lamp->repaint();
  if (state && state->isVisible()) state->repaint();
}

// Requests other than "show" and "top" all count as activation; the signal goes out for every
// request, whether or not the window acted on it.
void MainForm::handOver(const QString& request) {
  // SW_SHOW keeps a minimized window minimized; here only its visibility
  // is asked for, and activation and raising are left out while minimized.
  const bool minimized = windowState() & Qt::WindowMinimized;
  if (request == QLatin1String("show")) {
    if (!isVisible()) show();
  } else if (request == QLatin1String("top")) {
    if (!minimized) raise();
  } else if (!minimized) {  // activate, foreground, focus
    activateWindow();
  }
  emit handOverRequested(request);
}

void MainForm::progressStart() {
  kit::ProgressMeter* m = m_c.pbproc;
  m->setValue(0);
  m->setBackgroundColor(QColor(210, 210, 210));
  m->setForegroundColor(QColor(255, 0, 0));
  m->show();
  m->repaint();
}

// With n=30 and t=120 the quotient is 0.25: k=63 gives the colour (192,63,0) and the value is 25;
// k stays within 0..255 only while n lies between 0 and t.
void MainForm::progress(double n, double t) {
  // Colour and value from the same quotient, each cut on its own scale.
  const int k = int(n / t * 255);
  m_c.pbproc->setForegroundColor(QColor(255 - k, k, 0));
  m_c.pbproc->setValue(int(n / t * 100));
}

void MainForm::progressEnd() {
  m_c.pbproc->setValue(0);
  m_c.pbproc->hide();
}

void MainForm::setResults(const QString& text) {
  m_c.tbres->setText(text);
}

// Appends to the shown text without a separator; callers supply their own line breaks.
void MainForm::appendResults(const QString& text) {
  m_c.tbres->setText(m_c.tbres->text() + text);
}

void MainForm::warning(const QString& text) {
  warningBox(text);
}

void MainForm::error(const QString& text, const QString& title) {
  kit::msgStop(text, title);
}

// Nested calls leave the flag to the outermost one, which clears it on return; while it is set,
// closeEvent refuses to close.
void MainForm::waiting() {
  // Paints and the clock go on; keys, clicks and a close wait for the run.
  const bool outer = !m_waiting;
  m_waiting = true;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (outer) m_waiting = false;
}

// Undoes the disabling of Run and of the output editor that APPINIT applies at start.
void MainForm::finished() {
  m_c.brun->setEnabled(true);
  m_c.beout->setEnabled(true);
}

// A close of the main window outside an end runs APPCLOSE, which sets g_closing, so the same event
// is then accepted; any other window of this class closes at once.
void MainForm::closeEvent(QCloseEvent* e) {
  if (m_waiting) {
    e->ignore();
    return;
  }
  if (!g_closing && this == g_form) APPCLOSE();
  if (g_closing || this != g_form)
    e->accept();
  else
    e->ignore();
}

// The bar is docked first, so MFORMRESIZE lays out the controls against the bar's new place; only
// the main window triggers the layout.
void MainForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  dockStatusBar();
  if (this == g_form) MFORMRESIZE();
}

// The same menu opens wherever the window is right-clicked; exec blocks until an item is chosen or
// the menu closes.
void MainForm::contextMenuEvent(QContextMenuEvent* e) {
  m_c.conmenu->exec(e->globalPos());
  e->accept();
}

bool MainForm::event(QEvent* e) {
  // A label's new text asks its parent for a new layout: the autosized
  // labels follow it.
  if (e->type() == QEvent::LayoutRequest && this == g_form) autoSizeLabels();
  return QWidget::event(e);
}

// Returning true keeps Qt from showing the unwrapped tip as well; a control with no tip gets the
// default handling.
bool MainForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && !w->toolTip().isEmpty()) {
      const auto* he = static_cast<QHelpEvent*>(e);
      QToolTip::showText(he->globalPos(), wrapToolTip(w->toolTip(), QFontMetrics(QToolTip::font())),
                         w);
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// The window is a plain QWidget, so the bar has no managed place; raise keeps it above any control
// that reaches into the bottom strip.
void MainForm::dockStatusBar() {
  if (QStatusBar* bar = m_c.StatusBar) {
    const int h = bar->sizeHint().height();
    bar->setGeometry(0, height() - h, width(), h);
    bar->raise();
  }
}

void MainForm::tickClock() {
  if (QLabel* clock = m_c.StatusClock)
    clock->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

MainForm* mForm() {
  return g_form;
}

// Resets g_closing, so a new window can close once APPCLOSE runs again; on a 1920 x 1040 available
// area a 700 x 480 window is centred at (610, 280).
MainForm* DEFINEMFORM() {
  delete g_form.data();
  g_closing = false;
  auto* f = new MainForm;
  g_form = f;
  kit::registerWindow(f);
  const MainControls& c = f->controls();
  // Run from the menu stays off until APPINIT finds everything ready.
  c.conprun->setEnabled(false);
  const int id = lang().GetLangId();
  // Language id 1 marks English, 2 Deutsch, matching the CHANGELANG numbers of the menu items.
  c.conenlang->setChecked(id == 1);
  c.condelang->setChecked(id == 2);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    f->move(r.x() + (r.width() - f->width()) / 2, r.y() + (r.height() - f->height()) / 2);
  }
  return f;
}

// APPINIT runs after show, so its bounds, layout and focus apply to a visible window.
void ACTIVATEMFORM() {
  MainForm* f = g_form;
  if (!f) return;
  f->show();
  f->raise();
  f->activateWindow();
  APPINIT();
}

bool announceMainWindow() {
  MainForm* f = g_form;
  if (!f) return false;
  // The guard makes a request that arrives after the window is deleted do nothing.
  QPointer<MainForm> guard(f);
  return announceWindow(f, QStringLiteral("Kovrin"), QStringLiteral("mForm"),
                        [guard](const QString& r) {
                          if (guard) guard->handOver(r);
                        });
}

void APPINIT() {
  MainForm* f = g_form;
  if (!f) return;
  AppState& a = app();

  // Outer bounds from the screen metrics, converted to inner geometry by setWindowBounds.
  const QRect start = mainWindowStartBounds(a.SCRWIDTH, a.SCRHEIGHT, a.SCRCORR);
  setWindowBounds(f, start.x(), start.y(), start.width(), start.height());

  const MainControls& c = f->controls();
  c.brun->setEnabled(false);
  c.beout->setEnabled(false);

  // Settings load before the layout and the language are applied, so both work from the loaded
  // values.
  LOADSETTINGS();
  MFORMRESIZE();
  CHANGELANG(a.APPLANG);

  // A missing MySQL client clears USEMYSQL and falls back to SQLite after a warning, so the saved
  // settings keep SQLite.
  if (a.USEMYSQL) {
    if (!mySqlClientAvailable()) {
      kit::msgExclamation(langText("errsqldll"), QStringLiteral("Kovrin - MySQL"));
      a.USEMYSQL = false;
      SETSQLDB(1);
    } else {
      SETSQLDB(2);
    }
  } else {
    SETSQLDB(1);
  }

  c.cblotw->setChecked(a.INCLOTW);
  c.cbeqsl->setChecked(a.INCEQSL);

  // When Run cannot take the focus, the status shows Error for MySQL and Select otherwise, and the
  // focus goes to Exit.
  if (!focusRunIfReady()) {
    c.conprun->setEnabled(false);
    SETSTATUS(a.USEMYSQL ? StatusState::Error : StatusState::Select);
    c.bexit->setFocus();
  }
}

void APPCLOSE() {
  // The flag is set before anything else, because closeAllWindows below sends close events back to
  // closeEvent.
  if (g_closing) return;  // one end only, whatever asked for it
  g_closing = true;
  SAVESETTINGS();
  if (app().OSERVER) {
    closeMySqlConnection();
    app().OSERVER.reset();
  }
  // Every open window's close handler runs (the help window's among them),
  // then every open table is closed.
  QApplication::closeAllWindows();
  // Tables close after the windows, whose close handlers may still use them.
  dbf::closeAll();
  endProcess(0);
}

void setProcessExit(std::function<void(int)> exitFn) {
  processExit() = std::move(exitFn);
}

// Resizes the five row captions to their new texts before fitting the rows around them.
void autoSizeLabels() {
  MainForm* f = g_form;
  if (!f) return;
  const MainControls& c = f->controls();
  for (QLabel* l : {c.lsql, c.lmgr, c.lout, c.ldfrom, c.ldto}) l->adjustSize();
  // New texts may need more room than the last layout gave them.
  fitTexts();
}

// Normalises CR LF and lone CR to LF, then fills each paragraph greedily: at width 200 with words
// 90 wide and a 5-pixel space, two words (185) fit and the third opens a new line. A word wider
// than the width stays whole on its own line; empty paragraphs stay as empty lines.
QString wrapToolTip(const QString& text, const QFontMetrics& fm, int width) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines;
  for (const QString& paragraph : t.split(QLatin1Char('\n'))) {
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
      if (line.isEmpty() || fm.horizontalAdvance(candidate) <= width) {
        line = candidate;
      } else {
        lines << line;
        line = word;
      }
    }
    lines << line;
  }
  return lines.join(QLatin1Char('\n'));
}

// Outer bounds to inner geometry: the frame's left and top move the client origin in, and inner
// width and height lose both margins, at least 1 each; fractions are cut.
void setWindowBounds(QWidget* w, double col, double row, double width, double height) {
  if (!w) return;
  const QMargins f = kWindowFrame;
  w->setGeometry(int(col) + f.left(), int(row) + f.top(),
                 qMax(1, int(width) - f.left() - f.right()),
                 qMax(1, int(height) - f.top() - f.bottom()));
}

// The inverse of setWindowBounds for sizes above the floor; no window gives an empty rectangle.
QRect windowBounds(const QWidget* w) {
  return w ? w->geometry().marginsAdded(kWindowFrame) : QRect();
}

// With the SCRCORR that measureScreen sets (841 / scrHeight), the height is always about 841 x
// 0.571, i.e. 480, while the width follows the screen's proportions: 1280 x 1000 gives 490 x 480
// at (395, 260).
QRect mainWindowStartBounds(int scrWidth, int scrHeight, double scrCorr) {
  const int width = int(scrWidth * scrCorr * 0.456);
  const int height = int(scrHeight * scrCorr * 0.571);
  const int col = int(scrWidth / 2.0 - width / 2.0);
  const int row = int(scrHeight / 2.0 - height / 2.0);
  return QRect(col, row, width, height);
}

}  // namespace kovrin
