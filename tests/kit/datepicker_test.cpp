#include "kit/datepicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using namespace kovrin;

namespace {

QLineEdit* textOf(kit::DatePicker& p) {
  return p.dateEdit()->findChild<QLineEdit*>();
}

}  // namespace

// The window gives the pickers 120 x 24 pixels at fonts from about 6 to 20 pt
// and more; a whole date must show in either display form, and the date
// takes the picker's font again once it fits. One picker goes through all
// of them, as the window's does when it is resized.
TEST(DatePicker, WholeDateShowsInTheFixedSizeAtEveryFont) {
  QWidget window;
  window.resize(300, 60);
  auto& p = *new kit::DatePicker(&window);
  p.setGeometry(10, 10, 120, 24);
  p.setValue(QDate(2028, 8, 28));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const char* format : {"MM/dd/yyyy", "dd.MM.yyyy"}) {
    p.setDisplayFormat(format);
    for (const double points : {9.0, 11.0, 12.0, 12.9, 16.0, 20.0, 6.0, 9.5}) {
      SCOPED_TRACE(testing::Message() << format << ' ' << points << " pt");
      QFont f = QApplication::font();
      f.setPointSizeF(points);
      p.setFont(f);
      QApplication::processEvents();
      QLineEdit* line = textOf(p);
      ASSERT_NE(line, nullptr);
      ASSERT_EQ(line->text().size(), 10) << line->text().toStdString();
      // Both ends of the text in view: the start is not scrolled away and
      // the end is not cut off.
      const int mid = line->height() / 2;
      EXPECT_EQ(line->cursorPositionAt(QPoint(1, mid)), 0);
      EXPECT_EQ(line->cursorPositionAt(QPoint(line->width() - 1, mid)), 10);
      EXPECT_LE(line->font().pointSizeF(), points);
      if (points <= 11) {
        EXPECT_EQ(line->font().pointSizeF(), points) << "no smaller than needed";
      }
      EXPECT_GE(line->font().pointSizeF(), qMin(points, 10.0));
      EXPECT_EQ(p.size(), QSize(120, 24));
    }
  }
}

// The narrowed drop-down button still opens the calendar, and only there.
TEST(DatePicker, NarrowButtonOpensTheCalendar) {
  kit::DatePicker p;
  p.resize(120, 24);
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  QDateEdit* edit = p.dateEdit();
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 16, edit->height() / 2));
  EXPECT_FALSE(edit->calendarWidget()->isVisible());
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 5, edit->height() / 2));
  EXPECT_TRUE(edit->calendarWidget()->isVisible());
  edit->calendarWidget()->window()->hide();
}

// changed() only when the value really changes; eight blanks when off.
TEST(DatePicker, ChangedOnlyOnRealChanges) {
  kit::DatePicker p;
  int changes = 0;
  QObject::connect(&p, &kit::DatePicker::changed, [&] { ++changes; });
  const QDate day(2024, 2, 29);  // not today: the picker starts on today
  const struct {
    QDate set;
    int changes;
    const char* ymd;
  } steps[] = {{day, 1, "20240229"},     {day, 1, "20240229"}, {QDate(), 2, "        "},
               {QDate(), 2, "        "}, {day, 3, "20240229"}, {day.addDays(1), 4, "20240301"}};
  for (const auto& s : steps) {
    p.setValue(s.set);
    EXPECT_EQ(changes, s.changes) << s.ymd;
    EXPECT_EQ(p.ymd(), s.ymd);
    EXPECT_EQ(p.hasDate(), s.set.isValid());
  }
  p.checkBox()->setChecked(false);
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(p.ymd(), "        ");
  p.setFont(QFont(p.font().family(), 30));  // refitting the text is no change
  p.checkBox()->setChecked(true);
  EXPECT_EQ(changes, 6);
}

// A key in the date edit is a typed change; the date is done on Enter, a day
// chosen in the calendar, or the focus leaving for a control that is not a
// date picker, and only then.
TEST(DatePicker, TypedChangesAndTheEndOfEditing) {
  QWidget w;
  auto* lay = new QHBoxLayout(&w);
  auto* p = new kit::DatePicker(&w);
  auto* other = new kit::DatePicker(&w);
  auto* field = new QLineEdit(&w);
  for (QWidget* c : std::initializer_list<QWidget*>{p, other, field}) lay->addWidget(c);
  p->setDisplayFormat("dd.MM.yyyy");
  p->setValue(QDate(2024, 2, 10));
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  std::vector<bool> typed;
  int done = 0;
  QObject::connect(p, &kit::DatePicker::changed, [&] { typed.push_back(p->typing()); });
  QObject::connect(p, &kit::DatePicker::editingFinished, [&] { ++done; });
  auto settle = [] { QCoreApplication::processEvents(); };

  p->dateEdit()->setFocus(Qt::MouseFocusReason);
  settle();
  QTest::keyClick(p->dateEdit(), Qt::Key_Home);
  QTest::keyClick(p->dateEdit(), Qt::Key_Up);  // the day, one up
  QTest::keyClick(p->dateEdit(), Qt::Key_Up);
  settle();
  EXPECT_EQ(p->value(), QDate(2024, 2, 12));
  EXPECT_EQ(typed, (std::vector<bool>{true, true}));
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(p->typing());

  QTest::keyClick(p->dateEdit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(done, 1);

  other->dateEdit()->setFocus(Qt::TabFocusReason);  // on to the other date
  settle();
  EXPECT_EQ(done, 1);
  p->dateEdit()->setFocus(Qt::TabFocusReason);
  settle();
  field->setFocus(Qt::TabFocusReason);  // away from the dates
  settle();
  EXPECT_EQ(done, 2);

  p->setValue(QDate(2024, 3, 1));  // set by the program: not typed
  EXPECT_EQ(typed.back(), false);

  // A day chosen in the calendar: the date first, then done.
  QCalendarWidget* cal = p->dateEdit()->calendarWidget();
  emit cal->clicked(QDate(2024, 3, 5));
  settle();
  EXPECT_EQ(p->value(), QDate(2024, 3, 5));
  EXPECT_EQ(done, 3);
}
