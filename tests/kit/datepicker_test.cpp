#include "kit/datepicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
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
      if (points <= 11) EXPECT_EQ(line->font().pointSizeF(), points) << "no smaller than needed";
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
