/*
 * Builds a date field from an on/off check box beside a date edit with a calendar popup, and
 * reports both value changes and the end of editing. The check box and the edit both feed
 * emitIfChanged, which compares value() with m_last so that changed() fires once per real change.
 * TypedDateEdit raises the picker's m_typing flag while a key is being handled. The calendar's
 * click and activate signals, Enter, and an event filter on focus loss each emit
 * editingFinished(). CompactDateStyle narrows the drop-down button, and fitDateFont shrinks the
 * edit's font until the widest date fits.
 */
#include "kit/datepicker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <functional>

namespace kovrin::kit {

namespace {

// The drop-down button and frame of the date edit, in pixels: narrower than
// the styles' own, so that a whole date fits the picker's fixed 120 pixels.
constexpr int kButtonWidth = 13;
constexpr int kFrame = 1;
// QLineEdit keeps 2 pixels either side of its text and one for the cursor.
constexpr int kLineEditSlack = 2 * 2 + 1;
// Lower bound for the point size while fitting. A font sized in pixels stops at 8 pixels instead.
constexpr double kSmallestPoints = 6;

class CompactDateStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                       const QWidget* w) const override {
    if (cc == CC_ComboBox && opt) {
      const QRect r = opt->rect;
      // The button takes at most half the box, so a box 20 pixels wide gets a 10-pixel button
      // rather than a 13-pixel one.
      const int button = qMin(kButtonWidth, r.width() / 2);
      if (sc == SC_ComboBoxArrow)
        return visualRect(opt->direction, r,
                          QRect(r.right() - button + 1, r.top(), button, r.height()));
      // The text field runs from one frame pixel in on the left up to the button. For a 100-pixel
      // box that is 100 - 13 - 2 + 1 = 86 pixels. visualRect mirrors both rectangles for
      // right-to-left layouts.
      if (sc == SC_ComboBoxEditField)
        return visualRect(opt->direction, r,
                          QRect(r.left() + kFrame, r.top() + kFrame,
                                r.width() - button - 2 * kFrame + 1, r.height() - 2 * kFrame));
    }
    return QProxyStyle::subControlRect(cc, opt, sc, w);
  }
};

// The display form with every digit the widest one: the longest date it shows.
QString widestDate(const QString& format, const QFontMetricsF& fm) {
  QChar widest = QLatin1Char('0');
  // Finds the digit with the largest advance. On a tie, the lower digit stays.
  for (char c = '1'; c <= '9'; ++c)
    if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
      widest = QLatin1Char(c);
  // A two-digit day and month make every numeric field as long as it gets, so "dd.MM.yyyy" yields
  // ten characters, and each digit is then replaced by the widest one.
  QString s = QDate(2000, 12, 28).toString(format);
  for (QChar& c : s)
    if (c.isDigit()) c = widest;
  return s;
}

// A change made while a key is handled is a typed one; Enter ends the typing.
class TypedDateEdit : public QDateEdit {
 public:
  TypedDateEdit(QWidget* parent, bool& typing, std::function<void()> onEnter)
      : QDateEdit(QDate::currentDate(), parent), m_typing(typing), m_onEnter(std::move(onEnter)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Any key but Enter marks the change the base handler may cause as typed, so a dateChanged
    // handler sees typing() as true. The flag drops afterwards. Enter fires its callback only once
    // the base handler has taken in the text.
    m_typing = !enter;
    QDateEdit::keyPressEvent(e);
    m_typing = false;
    if (enter) m_onEnter();
  }

 private:
  bool& m_typing;
  std::function<void()> m_onEnter;
};

}  // namespace

DatePicker::DatePicker(QWidget* parent) : QWidget(parent) {
  m_check = new QCheckBox(this);
  m_check->setChecked(true);
  m_check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_edit = new TypedDateEdit(this, m_typing, [this] { emit editingFinished(); });
  // A fresh instance of the application's style is wrapped, so the compact rectangles affect only
  // this edit. Parenting the proxy to the edit deletes it together with the edit.
  auto* style = new CompactDateStyle(QStyleFactory::create(QApplication::style()->name()));
  style->setParent(m_edit);
  m_edit->setStyle(style);
  m_edit->setCalendarPopup(true);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(m_check);
  lay->addWidget(m_edit, 1);
  // m_last starts as the real initial value (today, switched on), so the first emitIfChanged fires
  // only on a true change.
  m_last = value();
  connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
    m_edit->setEnabled(on);
    emitIfChanged();
  });
  connect(m_edit, &QDateEdit::dateChanged, this, [this] { emitIfChanged(); });
  m_edit->installEventFilter(this);
  // The calendar sets the date first (its own connection is older), then the
  // choice is done.
  QCalendarWidget* calendar = m_edit->calendarWidget();
  connect(calendar, &QCalendarWidget::clicked, this, [this] { emit editingFinished(); });
  connect(calendar, &QCalendarWidget::activated, this, [this] { emit editingFinished(); });
  fitDateFont();
}

QDate DatePicker::value() const {
  return m_check->isChecked() ? m_edit->date() : QDate();
}

bool DatePicker::hasDate() const {
  return m_check->isChecked();
}

void DatePicker::setValue(const QDate& d) {
  {
    // Signals are blocked so the separate steps do not each emit; emitIfChanged then fires at most
    // once. A null date only switches the box off and keeps the edit's old date, which comes back
    // if the box is checked again.
    const QSignalBlocker b1(m_check), b2(m_edit);
    if (d.isValid()) {
      m_edit->setDate(d);
      m_check->setChecked(true);
      m_edit->setEnabled(true);
    } else {
      m_check->setChecked(false);
      m_edit->setEnabled(false);
    }
  }
  emitIfChanged();
}

QString DatePicker::ymd() const {
  const QDate d = value();
  // Eight blanks keep the string the same width as a date.
  return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' '));
}

void DatePicker::setDisplayFormat(const QString& format) {
  m_edit->setDisplayFormat(format);
  fitDateFont();
}

void DatePicker::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) fitDateFont();
}

namespace {
bool insideDatePicker(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (qobject_cast<const DatePicker*>(w)) return true;
  return false;
}
}  // namespace

bool DatePicker::eventFilter(QObject* watched, QEvent* e) {
  if (watched != m_edit) return QWidget::eventFilter(watched, e);
  if (e->type() == QEvent::FocusOut) {
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    // The emit is queued, so editingFinished() runs only after the focus change has completed.
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason &&
        !insideDatePicker(QApplication::focusWidget()))
      QMetaObject::invokeMethod(this, &DatePicker::editingFinished, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, e);
}

void DatePicker::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitDateFont();
}

// The picker's font for the date, a little smaller where the widest date in
// the current form would run past the edit's text area.
void DatePicker::fitDateFont() {
  QStyleOptionComboBox opt;
  opt.initFrom(m_edit);
  opt.editable = true;
  // The edit's share of the width is the picker's width less the check box, because the layout has
  // no margins or spacing.
  opt.rect = QRect(0, 0, width() - m_check->sizeHint().width(), height());
  const int room =
      m_edit->style()
          ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, m_edit)
          .width() -
      kLineEditSlack;
  QFont f = font();
  // A font set in pixels reports no point size, so it is shrunk by pixels instead.
  const bool points = f.pointSizeF() > 0;
  for (;;) {
    const QFontMetricsF fm(f);
    if (fm.horizontalAdvance(widestDate(m_edit->displayFormat(), fm)) <= room) break;
    if (points) {
      // Shrinks in half-point steps, never below 6 points: starting at 7 it tries 6.5 and then 6,
      // then stops. Each call starts again from the picker's own font, so the size grows back when
      // the picker widens.
      if (f.pointSizeF() - 0.5 < kSmallestPoints) break;
      f.setPointSizeF(f.pointSizeF() - 0.5);
    } else {
      if (f.pixelSize() <= 8) break;
      f.setPixelSize(f.pixelSize() - 1);
    }
  }
  // The edit's font is set only when the fitted font differs from it.
  if (m_edit->font() != f) m_edit->setFont(f);
}

void DatePicker::emitIfChanged() {
  const QDate now = value();
  // Two null values compare equal, so switching off an already-off picker emits nothing.
  if (now == m_last) return;
  m_last = now;
  emit changed();
}

}  // namespace kovrin::kit
