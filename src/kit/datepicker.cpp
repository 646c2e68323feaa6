#include "kit/datepicker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

namespace kovrin::kit {

DatePicker::DatePicker(QWidget* parent) : QWidget(parent) {
  m_check = new QCheckBox(this);
  m_check->setChecked(true);
  m_edit = new QDateEdit(QDate::currentDate(), this);
  m_edit->setCalendarPopup(true);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  lay->addWidget(m_check);
  lay->addWidget(m_edit, 1);
  m_last = value();
  connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
    m_edit->setEnabled(on);
    emitIfChanged();
  });
  connect(m_edit, &QDateEdit::dateChanged, this, [this] { emitIfChanged(); });
}

QDate DatePicker::value() const { return m_check->isChecked() ? m_edit->date() : QDate(); }

bool DatePicker::hasDate() const { return m_check->isChecked(); }

void DatePicker::setValue(const QDate& d) {
  {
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
  return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(8, QLatin1Char(' '));
}

void DatePicker::setDisplayFormat(const QString& format) { m_edit->setDisplayFormat(format); }

void DatePicker::emitIfChanged() {
  const QDate now = value();
  if (now == m_last) return;
  m_last = now;
  emit changed();
}

}  // namespace kovrin::kit
