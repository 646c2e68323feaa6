/*
 * Exercises the main window and the program's last-resort error handler. Each MainFormTest builds
 * the window with DEFINEMFORM and, where the start matters, runs ACTIVATEMFORM; child<T> finds
 * controls by object name and text() reads strings in the current language. The fixture's m_kit
 * records message boxes instead of showing them, and m_exits records exit codes, so closing and
 * failing paths can be checked without ending the process. ProgramErrorTest swaps the exit for a
 * recorder and reads the HTML error log written to a temporary working directory.
 */
#include "app/mform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <stdexcept>
#include <thread>

#include "app/appstate.h"
#include "app/errorhandler.h"
#include "app/mainproc.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "kit/progressmeter.h"
#include "logbook/mysqlclient.h"
#include "support/mainform_fixture.h"
#include "support/testutil.h"

using namespace kovrin;

// Outside the unnamed namespace: the call chain names exported functions.
[[gnu::noinline]] void throwLangErrorForTest() {
  // ProgramErrorTest expects the box to begin "Error BASE/3  Language variable not found:
  // LANG:GetLangVar" and to contain "nokey", so these arguments and those expectations change
  // together; noinline keeps this function as its own frame in a traced call chain.
  throw LangError("BASE", 13, 3, "LANG:GetLangVar", "Language variable not found",
                  QVariant(QString("nokey")));
}

namespace {

using test::clearStoredSettings;

// Fixture for the window tests: adds a screen measurement before each test and a lookup of
// controls by name.
class MainFormTest : public test::MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    // Gives the app state this machine's available screen area, so the start bounds fit a real
    // screen; the bounds test later measures fixed rectangles instead.
    measureScreen(QGuiApplication::primaryScreen()->availableGeometry());
  }
  // A missing control is recorded as a non-fatal failure carrying its name, and null is returned,
  // so the caller decides whether to go on.
  template <class T = QWidget>
  T* child(const char* name) {
    T* c = mForm()->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
};

// Reads the key in the language set last, so calling it after SetLangById yields that language's
// string.
QString text(const char* key) {
  return lang().GetLangVar(key);
}

TEST_F(MainFormTest, WindowIsTheRegisteredMainForm) {
  MainForm* f = DEFINEMFORM();
  EXPECT_EQ(f->objectName(), "mForm");
  EXPECT_EQ(f->windowTitle(), "Kovrin");
  EXPECT_EQ(kit::window("mForm"), f);
  // The fixed start size; ACTIVATEMFORM later moves the window, and only then is it shown.
  EXPECT_EQ(f->size(), QSize(700, 480));
  EXPECT_FALSE(f->windowIcon().isNull());
  const Qt::WindowFlags flags = f->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f->isVisible());
}

TEST_F(MainFormTest, ControlsCarryTheirTextsTipsAndStartState) {
  // Each round sets a language and builds the form anew, so every caption and tip is checked in
  // both languages.
  for (const int language : {1, 2}) {
    SCOPED_TRACE(language);
    lang().SetLangById(language);
    DEFINEMFORM();
    struct Button {
      const char* name;
    };
    for (const char* name :
         {"bsql", "besql", "bmgr", "bemgr", "bout", "beout", "brun", "bhelp", "bexit"}) {
      SCOPED_TRACE(name);
      auto* b = child<QPushButton>(name);
      ASSERT_NE(b, nullptr);
      // Keys follow the control's name: "bsql" reads "bsqlcap" for its caption and "bsqltip" for
      // its tip; only "bexit" is bold.
      EXPECT_EQ(b->text(), text((QString(name) + "cap").toLatin1()));
      EXPECT_EQ(b->toolTip(), text((QString(name) + "tip").toLatin1()));
      EXPECT_TRUE(b->isEnabled());
      EXPECT_EQ(b->font().bold(), QString(name) == "bexit");
    }
    struct Label {
      const char* name;
      const char* key;
    };
    for (const Label& l :
         {Label{"lsql", "lsqlval"}, Label{"lmgr", "lmgrval"}, Label{"lout", "loutval"},
          Label{"ldfrom", "ldfromcap"}, Label{"ldto", "ldtocap"}}) {
      SCOPED_TRACE(l.name);
      auto* w = child<QLabel>(l.name);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->text(), text(l.key));
      EXPECT_EQ(w->size(), w->sizeHint()) << "sized to its text";
      EXPECT_FALSE(w->autoFillBackground());
    }
    // The four display fields carry a tip, a sunken frame and no editing; their text is set at run
    // time.
    for (const Label& d : {Label{"tsql", "tsqltip"}, Label{"tmgr", "tmgrtip"},
                           Label{"tout", "touttip"}, Label{"tbres", "tbrestip"}}) {
      SCOPED_TRACE(d.name);
      auto* w = child<QLabel>(d.name);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->toolTip(), text(d.key));
      EXPECT_EQ(w->frameShadow(), QFrame::Sunken);
      EXPECT_FALSE(w->autoFillBackground());
      EXPECT_EQ(w->textInteractionFlags() & Qt::TextEditable, 0);
    }
    EXPECT_EQ(child<QLabel>("tsql")->text(), "");
    EXPECT_TRUE(child<QLabel>("tsql")->alignment() & Qt::AlignVCenter);
    // The result display starts as four spaces in pure blue.
    EXPECT_EQ(child<QLabel>("tbres")->text(), "    ");
    EXPECT_EQ(child<QLabel>("tbres")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Whoever writes into a display later (chooser, settings, run): a path
    // that looks like markup is shown as it is.
    for (const char* name : {"tsql", "tmgr", "tout", "tbres"}) {
      SCOPED_TRACE(name);
      auto* w = child<QLabel>(name);
      // Markup in a path must not be rendered: plain-text format and a size hint at least as wide
      // as the full literal string show the tags stay visible.
      w->setText("/logs/<b>old</b>.dbf");
      EXPECT_EQ(w->textFormat(), Qt::PlainText);
      EXPECT_GE(w->sizeHint().width(), w->fontMetrics().horizontalAdvance("/logs/<b>old</b>.dbf"));
    }

    for (const Label& p : {Label{"dpfrom", "dpfromtip"}, Label{"dpto", "dptotip"}}) {
      SCOPED_TRACE(p.name);
      auto* d = child<kit::DatePicker>(p.name);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->size(), QSize(120, 24));
      EXPECT_EQ(d->value(), QDate::currentDate());
      EXPECT_EQ(d->toolTip(), text(p.key));
    }
    EXPECT_EQ(child<QCheckBox>("cblotw")->text(), text("cblotwcap"));
    EXPECT_EQ(child<QCheckBox>("cblotw")->toolTip(), text("cblotwtip"));
    // Start state of the two options: cblotw on, cbeqsl off.
    EXPECT_TRUE(child<QCheckBox>("cblotw")->isChecked());
    EXPECT_EQ(child<QCheckBox>("cbeqsl")->text(), text("cbeqslcap"));
    EXPECT_EQ(child<QCheckBox>("cbeqsl")->toolTip(), text("cbeqsltip"));
    EXPECT_FALSE(child<QCheckBox>("cbeqsl")->isChecked());

    // The progress meter stays hidden at 0 of 100 until a run shows it.
    auto* meter = child<kit::ProgressMeter>("pbproc");
    EXPECT_TRUE(meter->isHidden());
    EXPECT_EQ(meter->value(), 0);
    EXPECT_EQ(meter->maximum(), 100);
  }
}

TEST_F(MainFormTest, TabOrderIsTheOrderOfDefinition) {
  MainForm* f = DEFINEMFORM();
  const QStringList expected{"bsql", "besql",  "bmgr",   "bemgr", "bout",  "beout", "dpfrom",
                             "dpto", "cblotw", "cbeqsl", "brun",  "bhelp", "bexit"};
  QStringList order;
  QWidget* w = f;
  // Walks the focus chain until it returns to the form; the cap of 100 steps ends the loop if the
  // chain never closes.
  for (int i = 0; i < 100; ++i) {
    w = w->nextInFocusChain();
    if (w == f) break;
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    // A date picker's parts count as the picker.
    QWidget* named = w;
    while (named && named->parentWidget() != f) named = named->parentWidget();
    // Each name is kept once, since a picker's inner parts all climb to the same named child; a
    // part with no named ancestor adds nothing.
    if (named && !named->objectName().isEmpty() && !order.contains(named->objectName()))
      order << named->objectName();
  }
  EXPECT_EQ(order, expected);
}

TEST_F(MainFormTest, ContextMenuItemsInOrderWithTheirStartState) {
  for (const int language : {1, 2}) {
    SCOPED_TRACE(language);
    lang().SetLangById(language);
    MainForm* f = DEFINEMFORM();
    QMenu* menu = f->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "conmenu");

    struct Item {
      const char* name;  // "-" for a separator
      QString caption;
      bool enabled;
      bool checked;
    };
    // Seventeen entries including separators; "Run" starts disabled because no tables are chosen
    // yet.
    const std::vector<Item> top{
        {"pusqlite", "SQLite3", true, false},
        {"poplsqlpar", text("poplsparam"), true, false},
        {"pumysql", "MySQL", true, false},
        {"popmysqlpar", text("popmsparam"), true, false},
        {"-", "", true, false},
        {"condsql", text("dsqlval"), true, false},
        {"condmgr", text("dmgrval"), true, false},
        {"condout", text("doutval"), true, false},
        {"-", "", true, false},
        {"conprun", text("poprun"), false, false},
        {"-", "", true, false},
        {"poplang", text("poplang"), true, false},
        {"conhelp", text("condbhelp"), true, false},
        {"conmail", text("sendmail"), true, false},
        {"conabout", text("about"), true, false},
        {"-", "", true, false},
        {"conclose", text("condbexit"), true, false},
    };
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), qsizetype(top.size()));
    for (size_t i = 0; i < top.size(); ++i) {
      const Item& it = top[i];
      QAction* a = actions[qsizetype(i)];
      SCOPED_TRACE(it.name);
      if (QString(it.name) == "-") {
        EXPECT_TRUE(a->isSeparator());
        continue;
      }
      // A submenu entry is identified by its menu's object name, not the action's.
      const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
      EXPECT_EQ(name, it.name);
      EXPECT_EQ(a->text(), it.caption);
      EXPECT_EQ(a->isEnabled(), it.enabled);
      EXPECT_EQ(a->isChecked(), it.checked);
    }

    // Lists a named submenu as "objectName=text" pairs, e.g. "conlscall=OP-Call : ".
    const auto sub = [&](const char* name) {
      QStringList out;
      for (QAction* a : f->findChild<QMenu*>(name)->actions())
        out << a->objectName() + "=" + a->text();
      return out;
    };
    EXPECT_EQ(sub("poplsqlpar"), QStringList{"conlscall=OP-Call : "});
    // The MySQL submenu shows the current parameters in its captions, while the password shows
    // only as "<encrypted>".
    EXPECT_EQ(sub("popmysqlpar"),
              (QStringList{"conmsserver=Server : " + app().MSQLSERVER, "conmsport=Port : 3306",
                           "conmsdb=DB-Name : log4om2", "conmsuser=User : root",
                           "conmspass=Pass : <encrypted>", "conmscall=OP-Call : "}));
    EXPECT_EQ(sub("poplang"), (QStringList{"conenlang=English", "condelang=Deutsch"}));
    // Exactly the item of the current language is checked: English for 1, German for 2.
    EXPECT_EQ(child<QAction>("conenlang")->isChecked(), language == 1);
    EXPECT_EQ(child<QAction>("condelang")->isChecked(), language == 2);
    EXPECT_TRUE(child<QAction>("pusqlite")->isCheckable());
    EXPECT_TRUE(child<QAction>("pumysql")->isCheckable());
  }
}

// A right-click anywhere in the window opens its context menu, over every
// control as well: none offers a menu of its own instead.
TEST_F(MainFormTest, RightClickOnAnyControlOpensTheContextMenu) {
  MainForm* f = DEFINEMFORM();
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  const auto innermost = [](QWidget* w) {
    // Where the click lands: the deepest visible child at the control's middle.
    QWidget* hit = w->childAt(w->rect().center());
    // Descends while a deeper child lies under the same centre point, as a real click would hit
    // it.
    while (hit && hit->childAt(hit->mapFrom(w, w->rect().center())))
      hit = hit->childAt(hit->mapFrom(w, w->rect().center()));
    return hit ? hit : w;
  };
  for (const char* name : {"lsql", "tsql", "bsql", "besql", "tmgr", "bout", "dpfrom", "dpto",
                           "cblotw", "cbeqsl", "tbres", "brun", "bhelp", "bexit", "StatusBar"}) {
    SCOPED_TRACE(name);
    QWidget* target = innermost(child(name));
    QWidget* opened = nullptr;
    // A zero timer fires only once an event loop runs; if the context menu runs its own loop, this
    // records the open popup and closes it, letting sendEvent return.
    QTimer::singleShot(0, [&] {
      opened = QApplication::activePopupWidget();
      if (opened) opened->close();
    });
    const QPoint at = target->rect().center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &e);
    // Only the form's own menu counts; a control's built-in menu, or none, fails and names what
    // opened.
    EXPECT_EQ(opened, f->contextMenu()) << (opened ? opened->objectName().toStdString() : "none");
  }
}

TEST_F(MainFormTest, StatusBarShowsSelectDateAndTickingClock) {
  MainForm* f = DEFINEMFORM();
  auto* bar = child<QStatusBar>("StatusBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(child<QLabel>("StatusText")->text(), text("statselinfo"));
  EXPECT_EQ(f->statusLamp(), "LED_ATT");
  // The label's pixmap is compared after converting the resource image to the label's format,
  // since both hold the same picture in different formats.
  EXPECT_EQ(child<QLabel>("StatusLamp")->pixmap().toImage(),
            QPixmap(":/LED_ATT")
                .toImage()
                .convertToFormat(child<QLabel>("StatusLamp")->pixmap().toImage().format()));
  // The default date form is month/day/year.
  EXPECT_EQ(child<QLabel>("StatusDate")->text(), QDate::currentDate().toString("MM/dd/yyyy"));
  EXPECT_EQ(child<QLabel>("StatusDate")->width(), 100);
  auto* clock = child<QLabel>("StatusClock");
  EXPECT_EQ(clock->toolTip(), "Clock");
  EXPECT_EQ(clock->width(), 90);
  // A 24-hour clock: 00 to 23 hours, 00 to 59 minutes and seconds.
  const QRegularExpression hms("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$");
  EXPECT_TRUE(hms.match(clock->text()).hasMatch()) << clock->text().toStdString();
  const QString first = clock->text();
  // It ticks every second; the wait is only there for a clock that stopped.
  QTRY_VERIFY_WITH_TIMEOUT(clock->text() != first, 30000);
  EXPECT_TRUE(hms.match(clock->text()).hasMatch());

  // Docked along the bottom, also after a size change.
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  f->resize(600, 400);
  // QRect::bottom is top + height - 1, so a bar docked at the bottom ends at height - 1.
  EXPECT_EQ(bar->geometry().bottom(), f->height() - 1);
  EXPECT_EQ(bar->width(), f->width());
  const int datePos = child<QLabel>("StatusDate")->mapTo(f, QPoint()).x();
  const int clockPos = clock->mapTo(f, QPoint()).x();
  EXPECT_LT(datePos, clockPos);
  // The clock, 90 px wide, must end within 30 px of the window's right edge.
  EXPECT_GT(clockPos + 90, f->width() - 30) << "clock at the right edge";
}

TEST_F(MainFormTest, StatusDateFollowsTheGermanForm) {
  lang().SetLangById(2);
  // German language with day-month-year order gives e.g. 31.12.2024 instead of 12/31/2024.
  setDateFormat(DateFormat::DMY);
  DEFINEMFORM();
  EXPECT_EQ(child<QLabel>("StatusDate")->text(), QDate::currentDate().toString("dd.MM.yyyy"));
  EXPECT_EQ(
      child<QLabel>("StatusText")->text(),
      QString::fromUtf8("Bereit, Datenbanken ausw\u00e4hlen - Rechtsklick: Men\u00fc, F1: Hilfe"));
}

TEST_F(MainFormTest, ToolTipsWrapAt200PixelsAndKeepLineBreaks) {
  const QFontMetrics fm(QToolTip::font());
  // Two long tips joined, then a CRLF and a second line, to test both wrapping and kept breaks.
  const QString longTip = text("bmgrtip") + " " + text("bsqltip") + "\r\nSecond line";
  const QString wrapped = wrapToolTip(longTip, fm);
  const QStringList lines = wrapped.split('\n');
  // At least two wrapped lines from the long part plus the kept second line.
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.last(), "Second line");
  for (const QString& l : lines) {
    // Only lines holding a space must fit 200 px; a single word wider than that stays whole, as
    // the 60-character word below shows.
    if (l.contains(' ')) {
      EXPECT_LE(fm.horizontalAdvance(l), 200) << l.toStdString();
    }
    EXPECT_FALSE(l.contains('\r'));
  }
  // Turning the newlines back into spaces must give the input with CRLF as a space: wrapping only
  // replaces spaces and CRLF, never drops a word.
  QString joined = wrapped;
  joined.replace('\n', ' ');
  QString original = longTip;
  original.replace("\r\n", " ");
  EXPECT_EQ(joined, original) << "no word lost";
  EXPECT_EQ(wrapToolTip("Clock", fm), "Clock");
  const QString oneWord = QString(60, 'x');
  EXPECT_EQ(wrapToolTip(oneWord, fm), oneWord);

  // The window shows its controls' tips wrapped.
  MainForm* f = DEFINEMFORM();
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  auto* b = child<QPushButton>("bsql");
  b->setToolTip(longTip);
  QHelpEvent he(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(b, &he);
  // In the tool-tip font of the moment: the layout scales the fonts.
  EXPECT_EQ(QToolTip::text(), wrapToolTip(longTip, QFontMetrics(QToolTip::font())));
  EXPECT_GT(QToolTip::text().count('\n'), 2);
  QToolTip::hideText();
}

TEST_F(MainFormTest, StartBoundsCentreTheWindowInTheClientArea) {
  // A 1040-pixel-high screen gives a client height of 1017, and the correction is 841 divided by
  // that height.
  measureScreen(QRect(0, 0, 1920, 1040));
  EXPECT_EQ(app().SCRWIDTH, 1920);
  EXPECT_EQ(app().SCRHEIGHT, 1017);
  EXPECT_DOUBLE_EQ(app().SCRCORR, 841.0 / 1017);
  // The expected rectangle fits width 1920 × 0.456 × 841/1017 ≈ 724, x = (1920 − 724) / 2 = 598
  // and y = (1017 − 480) / 2 = 268, centring the window.
  EXPECT_EQ(mainWindowStartBounds(1920, 1017, 841.0 / 1017), QRect(598, 268, 724, 480));
  measureScreen(QRect(0, 0, 1200, 864));
  EXPECT_DOUBLE_EQ(app().SCRCORR, 1.0);
  // At a client height of 841 the correction is 1.0, leaving the width at 1200 × 0.456, cut to an
  // int.
  EXPECT_EQ(mainWindowStartBounds(1200, 841, 1.0).size(), QSize(int(1200 * 0.456), 480));
}

TEST_F(MainFormTest, AppInitEndsInSelectWithTheFocusOnExit) {
  DEFINEMFORM();
  ACTIVATEMFORM();
  MainForm* f = mForm();
  EXPECT_TRUE(f->isVisible());
  const QRect expected = mainWindowStartBounds(app().SCRWIDTH, app().SCRHEIGHT, app().SCRCORR);
  // Only the position and height are compared against the computed start bounds.
  EXPECT_EQ(windowBounds(f).topLeft(), expected.topLeft());
  EXPECT_EQ(windowBounds(f).height(), 480);
  EXPECT_EQ(app().STATFLAG, StatusState::Select);
  // After activation the state is Select: Run, its menu item and beout stay disabled, no box is
  // shown and nothing has exited.
  EXPECT_FALSE(child<QPushButton>("brun")->isEnabled());
  EXPECT_FALSE(child<QAction>("conprun")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("beout")->isEnabled());
  EXPECT_EQ(f->focusWidget(), child<QPushButton>("bexit"));
  EXPECT_EQ(child<QLabel>("StatusText")->text(), text("statselinfo"));
  EXPECT_TRUE(m_kit.boxes().empty());
  EXPECT_TRUE(m_exits.empty());
}

TEST_F(MainFormTest, MySqlWithoutClientLibraryWarnsAndFallsBack) {
  // An empty path means the MySQL client library is found nowhere; the finder is reset at the end
  // so later tests search normally.
  setMySqlClientLibraryFinder([] { return QString(); });  // found nowhere
  app().USEMYSQL = true;
  DEFINEMFORM();
  ACTIVATEMFORM();
  // One exclamation box, then the start goes on with SQLite: USEMYSQL cleared and the state still
  // Select.
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(m_kit.boxes()[0].icon, kit::Icon::Exclamation);
  EXPECT_EQ(m_kit.boxes()[0].title, "Kovrin - MySQL");
  EXPECT_EQ(m_kit.boxes()[0].text, text("errsqldll"));
  EXPECT_FALSE(app().USEMYSQL);
  EXPECT_EQ(app().STATFLAG, StatusState::Select);
  setMySqlClientLibraryFinder(nullptr);
}

// Every way out runs APPCLOSE once and ends with exit code 0.
TEST_F(MainFormTest, EveryWayOutEndsThroughAppClose) {
  // A way out: a label for the trace and the action that leaves the window.
  struct Way {
    const char* name;
    std::function<void(MainForm*)> leave;
  };
  const Way ways[] = {
      {"Escape",
       [](MainForm* f) {
         QTest::keyClick(f->focusWidget() ? f->focusWidget() : f, Qt::Key_Escape);
       }},
      {"Exit button",
       [](MainForm* f) { QTest::mouseClick(f->findChild<QPushButton*>("bexit"), Qt::LeftButton); }},
      {"Exit item", [](MainForm* f) { f->findChild<QAction*>("conclose")->trigger(); }},
      {"close box", [](MainForm* f) { f->close(); }},
  };
  // A table held open exclusively before each way shows that the close releases every table alias.
  QTemporaryDir tables;
  const std::filesystem::path table = (tables.path() + "/open.dbf").toStdString();
  ASSERT_TRUE(dbf::create(table, {{"CALL", 'C', 10, 0}}));
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    m_exits.clear();
    ASSERT_TRUE(dbf::use(table, "OPEN", dbf::Share::Exclusive, true));
    DEFINEMFORM();
    ACTIVATEMFORM();
    MainForm* f = mForm();
    f->activateWindow();
    // Waits for activation so that the Escape key and clicks reach this window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    // A change after the start must reach the stored settings.
    auto* eqsl = f->findChild<QCheckBox*>("cbeqsl");
    // Toggles the option after the start; the close must store the new value as "Yes" or "No"
    // under IncludeEQSL.
    eqsl->setChecked(!eqsl->isChecked());
    const QString expected = eqsl->isChecked() ? "Yes" : "No";
    w.leave(f);
    // Exactly one exit, with code 0.
    EXPECT_EQ(m_exits, std::vector<int>{0});
    EXPECT_FALSE(f->isVisible()) << "all windows released";
    EXPECT_EQ(dbf::byAlias("OPEN"), nullptr) << "all tables closed";
    // Asking again does not end twice.
    APPCLOSE();
    f->close();
    EXPECT_EQ(m_exits, std::vector<int>{0});
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Parsek", "Kovrin");
    EXPECT_EQ(s.value("IncludeEQSL").toString(), expected) << "settings saved on the way out";
    // Clears the stored settings so the next way starts from none.
    clearStoredSettings();
  }
}

TEST_F(MainFormTest, HandOverKeepsAMinimizedWindowMinimized) {
  DEFINEMFORM();
  ACTIVATEMFORM();
  MainForm* f = mForm();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  std::vector<QString> requests;
  QObject::connect(f, &MainForm::handOverRequested,
                   [&](const QString& r) { requests.push_back(r); });
  f->showMinimized();
  // Each of the five requests emits handOverRequested once, yet none restores the minimized
  // window.
  for (const char* r : {"show", "activate", "top", "foreground", "focus"}) f->handOver(r);
  EXPECT_EQ(requests.size(), 5u);
  EXPECT_TRUE(f->windowState() & Qt::WindowMinimized) << "a minimized window stays minimized";
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(m_exits.empty());
}

TEST_F(MainFormTest, LanguageFileWarningsComeAsBoxesAfterStartUp) {
  // Resets the language file path and warning handler even when an assertion ends the test early.
  const auto restore = qScopeGuard([] {
    lang().setExecutablePath(QString());
    lang().setWarningHandler(nullptr);
  });
  // startUp installs the program's services; loading "DE" from an empty temporary directory then
  // fails, and its warning arrives as a box.
  startUp();
  QTemporaryDir dir;
  lang().setExecutablePath(dir.path() + "/Kovrin");
  EXPECT_FALSE(lang().LoadLang("DE"));
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(m_kit.boxes()[0].icon, kit::Icon::Exclamation);
  EXPECT_EQ(m_kit.boxes()[0].title, "Warning");
  EXPECT_EQ(m_kit.boxes()[0].text,
            "WARNING:\r\nCould not find file: " + lang().languageFilePath("DE"));
}

// --- last-resort handler --------------------------------------------------

TEST(ProgramErrorTest, ShowsLogsAndEnds) {
  // ErrorLog.htm is written to the working directory, so a temporary one keeps the log isolated;
  // the old directory is restored afterwards.
  QTemporaryDir cwd;
  const QString before = QDir::currentPath();
  QDir::setCurrent(cwd.path());
  kit::Scripted kit;
  std::vector<int> exits;
  // Records exit codes instead of ending the process; reset to null after both reports.
  setErrorExit([&](int code) { exits.push_back(code); });
  const ThrowTracing tracing;  // as the program's application object has

  try {
    throwLangErrorForTest();
  } catch (...) {
    reportCurrentException();
  }
  try {
    // A message with markup characters and non-ASCII bytes, to check HTML escaping in the log.
    throw std::runtime_error("bad <thing> & \xc3\xa4");
  } catch (...) {
    // The extra context names the event being handled; it must appear in the box.
    reportCurrentException("Event: MouseButtonRelease to QPushButton \"brun\"");
  }
  setErrorExit(nullptr);
  QDir::setCurrent(before);

  // Each report ends with exit code 1, and each shows one stop box.
  EXPECT_EQ(exits, (std::vector<int>{1, 1}));
  ASSERT_EQ(kit.boxes().size(), 2u);
  const kit::Scripted::Call lang = kit.boxes()[0];
  EXPECT_EQ(lang.title, "Program Error");
  EXPECT_EQ(lang.icon, kit::Icon::Stop);
  EXPECT_TRUE(lang.text.startsWith("Error BASE/3  Language variable not found: LANG:GetLangVar"))
      << lang.text.toStdString();
  EXPECT_TRUE(lang.text.contains("nokey"));
#ifdef KOVRIN_THROW_TRACE
  EXPECT_TRUE(lang.text.contains("Called from:"));
  EXPECT_TRUE(lang.text.contains("throwLangErrorForTest")) << lang.text.toStdString();
#endif
  EXPECT_TRUE(kit.boxes()[1].text.contains("std::runtime_error: bad <thing>"));
  EXPECT_TRUE(kit.boxes()[1].text.contains("\"brun\""));

  // Both reports append to one log: a single HTML header and one rule per entry, with the message
  // escaped and the program version line present.
  const QByteArray log = test::readFile(cwd.path() + "/ErrorLog.htm");
  EXPECT_EQ(log.count("<html>"), 1) << "one header, two entries";
  EXPECT_EQ(log.count("<hr>"), 2);
  EXPECT_TRUE(log.contains("Language variable not found: LANG:GetLangVar"));
  EXPECT_TRUE(log.contains("bad &lt;thing&gt; &amp; &#228;"));
  EXPECT_TRUE(log.contains("Kovrin 1.4.1.0"));
}

// The chain is noted only where the handler can catch: on the thread of the
// tracing, while it lives.
TEST(ProgramErrorTest, CallChainOnlyOnTheTracedThread) {
  // Throws, swallows the exception and returns whatever chain the tracing recorded for that throw.
  const auto chainOfAThrow = [] {
    try {
      throwLangErrorForTest();
    } catch (...) {
    }
    return lastThrowCallChain();
  };
  // Runs the same throw on a new thread; the "not run" start value means an empty result proves
  // the thread ran and recorded nothing.
  const auto onOtherThread = [&] {
    QStringList chain{"not run"};
    std::thread t([&] { chain = chainOfAThrow(); });
    t.join();
    return chain;
  };
  EXPECT_TRUE(chainOfAThrow().isEmpty()) << "no tracing yet";
  {
    const ThrowTracing tracing;
    EXPECT_TRUE(onOtherThread().isEmpty());
#ifdef KOVRIN_THROW_TRACE
    EXPECT_TRUE(chainOfAThrow().join('\n').contains("throwLangErrorForTest"));
#endif
  }
  // Destroying the tracing also forgets the chain it recorded last.
  EXPECT_TRUE(lastThrowCallChain().isEmpty()) << "the traced throw is forgotten";
  EXPECT_TRUE(chainOfAThrow().isEmpty());
  EXPECT_TRUE(onOtherThread().isEmpty());
}

}  // namespace
