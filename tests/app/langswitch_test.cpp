/*
 * Checks that switching the interface language, through CHANGELANG or the language items of the
 * context menu, relabels the window in one step. Every listed control, menu item and menu title is
 * compared against the registered text of its key in interfaceTexts(), not against literal
 * strings. The language code, the date format (DMY for German, MDY for English), the check marks
 * and the status bar are checked as well. Each test works on a MainFormFixture form shown on a
 * 1920x841 screen at scale 1.0 and sized to 700x480. Code 1 selects English and code 2 selects
 * German.
 */
#include "app/langswitch.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>

#include "app/appstate.h"
#include "app/layout.h"
#include "app/mform.h"
#include "app/status.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "support/mainform_fixture.h"

using namespace kovrin;

namespace {

// The registered text of a key in one language, straight from the table.
QString text(const char* key, bool german) {
  // Scans the whole table and returns the first entry whose key matches, taking the German or
  // English column.
  for (const InterfaceText& t : interfaceTexts())
    if (qstrcmp(t.key, key) == 0) return QString::fromUtf8(german ? t.de : t.en);
  // An unknown key fails the test but returns an empty string, so the comparison that called it
  // still runs and fails on its own.
  ADD_FAILURE() << "no text for " << key;
  return {};
}

class LangSwitch : public test::MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    // The screen and window size are fixed so that the layout checks below, such as the picker
    // positions, start from the same geometry on every run.
    setScreen(1920, 841, 1.0);
    m_form = showForm();
    setWindowSize(m_form, 700, 480);
  }

  // Actions are found by object name; a missing one gives nullptr, which the loops assert against
  // before dereferencing.
  QAction* item(const char* name) const { return m_form->findChild<QAction*>(name); }
  QString statusText() const { return ctl<QLabel>("StatusText")->text(); }

  MainForm* m_form = nullptr;
};

// Every control that the switch relabels, with what changes.
struct Relabelled {
  const char* name;
  const char* captionKey;  // nullptr: no caption or text
  const char* tipKey;      // nullptr: no tool tip
};
// A caption-less entry checks only its tool tip, and a tip-less entry only its caption. Every
// caption entry must be a QAbstractButton or a QLabel, because of the cast chosen below.
const Relabelled kControls[] = {
    {"brun", "bruncap", "bruntip"},       {"bhelp", "bhelpcap", "bhelptip"},
    {"bexit", "bexitcap", "bexittip"},    {"bsql", "bsqlcap", "bsqltip"},
    {"tsql", nullptr, "tsqltip"},         {"besql", "besqlcap", "besqltip"},
    {"bmgr", "bmgrcap", "bmgrtip"},       {"tmgr", nullptr, "tmgrtip"},
    {"bemgr", "bemgrcap", "bemgrtip"},    {"bout", "boutcap", "bouttip"},
    {"tout", nullptr, "touttip"},         {"beout", "beoutcap", "beouttip"},
    {"lsql", "lsqlval", nullptr},         {"lmgr", "lmgrval", nullptr},
    {"lout", "loutval", nullptr},         {"tbres", nullptr, "tbrestip"},
    {"ldfrom", "ldfromcap", nullptr},     {"dpfrom", nullptr, "dpfromtip"},
    {"ldto", "ldtocap", nullptr},         {"dpto", nullptr, "dptotip"},
    {"cblotw", "cblotwcap", "cblotwtip"}, {"cbeqsl", "cbeqslcap", "cbeqsltip"},
};
// Some items share a key with a button (conhelp with bhelpcap, conclose with bexitcap), so after a
// switch they carry the same text as the button.
const struct {
  const char* name;
  const char* key;
} kItems[] = {{"condsql", "dsqlval"}, {"condmgr", "dmgrval"},  {"condout", "doutval"},
              {"conprun", "poprun"},  {"conhelp", "bhelpcap"}, {"conmail", "sendmail"},
              {"conabout", "about"},  {"conclose", "bexitcap"}};
// For menus, the title is what the switch relabels.
const struct {
  const char* name;
  const char* key;
} kMenus[] = {{"poplang", "poplang"}, {"poplsqlpar", "poplsparam"}, {"popmysqlpar", "popmsparam"}};

}  // namespace

// German comes first and English second, so the second pass proves that switching back relabels
// too, and not only the first change away from the start language.
TEST_F(LangSwitch, EveryControlAndItemTakesTheNewLanguage) {
  for (const bool german : {true, false}) {
    // CHANGELANG returns the code it settled on, which must also be stored in APPLANG.
    EXPECT_EQ(CHANGELANG(german ? 2 : 1), german ? "DE" : "EN");
    EXPECT_EQ(app().APPLANG, german ? "DE" : "EN");
    EXPECT_EQ(dateFormat(), german ? DateFormat::DMY : DateFormat::MDY);
    for (const Relabelled& c : kControls) {
      QWidget* w = ctl(c.name);
      ASSERT_NE(w, nullptr) << c.name;
      if (c.tipKey) {
        EXPECT_EQ(w->toolTip(), text(c.tipKey, german)) << c.name;
      }
      if (!c.captionKey) continue;
      // Buttons show their caption through text(); every other caption entry is read as a label.
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        EXPECT_EQ(b->text(), text(c.captionKey, german)) << c.name;
      else
        EXPECT_EQ(qobject_cast<QLabel*>(w)->text(), text(c.captionKey, german)) << c.name;
    }
    for (const auto& i : kItems) {
      ASSERT_NE(item(i.name), nullptr) << i.name;
      EXPECT_EQ(item(i.name)->text(), text(i.key, german)) << i.name;
    }
    for (const auto& m : kMenus) {
      ASSERT_NE(ctl<QMenu>(m.name), nullptr) << m.name;
      EXPECT_EQ(ctl<QMenu>(m.name)->title(), text(m.key, german)) << m.name;
    }
    // Exactly one language item is checked, the one for the current language.
    EXPECT_EQ(item("condelang")->isChecked(), german);
    EXPECT_EQ(item("conenlang")->isChecked(), !german);
    EXPECT_EQ(statusText(), text("statselinfo", german));
    EXPECT_EQ(ctl<QLabel>("StatusDate")->text(),
              QDate::currentDate().toString(german ? "dd.MM.yyyy" : "MM/dd/yyyy"));
  }
}

// Until a switch happens, the items carry their key hints after two tabs. The texts a switch sets
// come from the table and have none.
TEST_F(LangSwitch, HelpAndExitItemsLoseTheirKeyHints) {
  EXPECT_EQ(item("conhelp")->text(), "Help\t\tF1");
  EXPECT_EQ(item("conclose")->text(), "Exit\t\tEsc");
  // Switching away and back is needed, because choosing the current language relabels nothing (see
  // the next test).
  CHANGELANG(2);
  CHANGELANG(1);
  EXPECT_EQ(item("conhelp")->text(), "Help");
  EXPECT_EQ(item("conclose")->text(), "Exit");
  // The fixed texts stay as they are.
  EXPECT_EQ(item("pusqlite")->text(), "SQLite3");
  EXPECT_EQ(item("conenlang")->text(), "English");
  EXPECT_EQ(item("condelang")->text(), "Deutsch");
  EXPECT_EQ(m_form->windowTitle(), "Kovrin");
}

TEST_F(LangSwitch, TheCurrentLanguageChangesNothing) {
  // A marker caption shows whether a switch to the already current English rewrites the controls;
  // it must survive.
  ctl<QAbstractButton>("brun")->setText("unchanged");
  const auto before = dateFormat();
  EXPECT_EQ(CHANGELANG(1), "EN");
  // The string form of the code is a no-op too, just like the number.
  EXPECT_EQ(CHANGELANG(QString("EN")), "EN");
  EXPECT_EQ(ctl<QAbstractButton>("brun")->text(), "unchanged");
  EXPECT_EQ(item("conhelp")->text(), "Help\t\tF1");
  EXPECT_EQ(dateFormat(), before);
}

// A menu click toggles a checkable item by itself; choosing the current
// language from the menu must still leave its check mark where it was.
TEST_F(LangSwitch, ChoosingTheCurrentLanguageFromTheMenuKeepsTheCheckMarks) {
  // English is chosen while already current, then German, then German again. The first and third
  // steps test a menu click on the current language, which would otherwise leave its item
  // unchecked.
  for (const char* chosen : {"conenlang", "condelang", "condelang"}) {
    item(chosen)->trigger();
    const bool german = qstrcmp(chosen, "condelang") == 0;
    EXPECT_EQ(app().APPLANG, german ? "DE" : "EN") << chosen;
    EXPECT_EQ(item("conenlang")->isChecked(), !german) << chosen;
    EXPECT_EQ(item("condelang")->isChecked(), german) << chosen;
  }
}

// Traced from German: "DE", "D" and 2 give DE. "de" (case counts), "FR", "", "DEU", 3 and 1 all
// end in EN.
TEST_F(LangSwitch, CodesMatchByTheirBeginningWithCaseCounting) {
  const struct {
    QVariant language;
    const char* code;
  } cases[] = {{QString("DE"), "DE"},
               {QString("de"), "EN"},
               {QString("FR"), "EN"},
               {QString("D"), "DE"},
               {QString(""), "EN"},
               {QString("DEU"), "EN"},
               {2, "DE"},
               {3, "EN"},
               {1, "EN"}};
  for (const auto& c : cases) {
    // Every case restarts from German.
    CHANGELANG(2);  // from German, so that a match of English shows as a switch
    EXPECT_EQ(CHANGELANG(c.language), c.code) << c.language.toString().toStdString();
    EXPECT_EQ(app().APPLANG, c.code) << c.language.toString().toStdString();
    // The language object agrees with APPLANG after every case.
    EXPECT_EQ(lang().GetLang(), c.code) << c.language.toString().toStdString();
  }
}

TEST_F(LangSwitch, LabelsFitTheirNewText) {
  const int before = ctl("lout")->width();  // "Output-DBF:"
  CHANGELANG(2);                            // "Ausgabe-DBF:"
  EXPECT_GT(ctl("lout")->width(), before);
  // The label is resized to exactly its size hint for the new text, not merely widened.
  EXPECT_EQ(ctl("lout")->size(), ctl("lout")->sizeHint());
}

TEST_F(LangSwitch, ReadyTextFollowsTheLanguage) {
  // With all three sources marked OK, the Ready state shows the long OK text.
  app().SQLOK = app().MGROK = app().OUTOK = true;
  SETSTATUS(StatusState::Ready);
  EXPECT_EQ(statusText(), "OK, SQLite-DB (v2) - Right click: Menu, F1: Help");
  CHANGELANG(2);
  EXPECT_EQ(statusText(), QString::fromUtf8("OK, SQLite-DB (v2) - Rechtsklick: Menü, F1: Hilfe"));
  // Relabelling the status text leaves the status state and the enabled run button as they were.
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_TRUE(ctl("brun")->isEnabled());
}

TEST_F(LangSwitch, MenuItemsSwitchAtRunTime) {
  // Triggering the menu items runs the same switch as CHANGELANG and moves the check marks.
  item("condelang")->trigger();
  EXPECT_EQ(app().APPLANG, "DE");
  EXPECT_EQ(ctl<QAbstractButton>("bexit")->text(), "Beenden");
  item("conenlang")->trigger();
  EXPECT_EQ(app().APPLANG, "EN");
  EXPECT_EQ(ctl<QAbstractButton>("bexit")->text(), "Exit");
  EXPECT_TRUE(item("conenlang")->isChecked());
  EXPECT_FALSE(item("condelang")->isChecked());
}

// A window laid out in German and switched to English: the date pickers
// move behind their longer captions at once, in both directions.
TEST_F(LangSwitch, DatePickersFollowTheirCaptions) {
  CHANGELANG(2);
  // Laying out once in German puts the pickers behind the longer German captions before the
  // switches start.
  MFORMRESIZE();  // as a start in German lays it out
  for (const int language : {1, 2, 1}) {
    SCOPED_TRACE(language);
    CHANGELANG(language);
    for (const auto& [label, picker] : {std::pair{"ldfrom", "dpfrom"}, std::pair{"ldto", "dpto"}}) {
      SCOPED_TRACE(label);
      const QWidget* l = ctl(label);
      const QWidget* p = ctl(picker);
      // A picker sits 10 pixels right of its label's right edge and must not overlap the label
      // after either switch.
      EXPECT_EQ(p->x(), l->x() + l->width() + 10);
      EXPECT_FALSE(p->geometry().intersects(l->geometry()));
    }
  }
}

// The pickers show their dates in the DateFormat of the language switched
// to, as the status bar does; the dates themselves stay. They kept the form
// of the start language.
TEST_F(LangSwitch, DatePickersShowTheDateFormatOfTheNewLanguage) {
  auto* from = ctl<kit::DatePicker>("dpfrom");
  auto* to = ctl<kit::DatePicker>("dpto");
  from->setValue(QDate(2026, 3, 4));
  // An empty date must stay empty across switches, while its display format still changes.
  to->setValue(QDate());
  for (const int language : {2, 1, 2}) {
    SCOPED_TRACE(language);
    CHANGELANG(language);
    const bool german = language == 2;
    EXPECT_EQ(from->dateEdit()->text(), german ? "04.03.2026" : "03/04/2026");
    EXPECT_EQ(to->dateEdit()->displayFormat(), german ? "dd.MM.yyyy" : "MM/dd/yyyy");
    EXPECT_EQ(from->value(), QDate(2026, 3, 4));
    EXPECT_FALSE(to->hasDate());
    // The status date uses formatDate, which follows the same format as the pickers.
    EXPECT_EQ(ctl<QLabel>("StatusDate")->text(), formatDate(QDate::currentDate()));
  }
}
