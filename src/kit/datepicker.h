#pragma once

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace kovrin::kit {

// A date picker whose date can be switched off by its check box (no date =
// an open bound). changed() fires on every change of the value, whether the
// user or the program made it, and never when the value stays the same.
// editingFinished() fires when the user is done with a date: a day chosen in
// the calendar, Enter, or the focus leaving for a control that is not a date
// picker (not when another window or a popup takes it). typing() tells a
// change that came from a key in the date edit, while the date is being typed.
// Its date edit keeps the picker's font but steps it down where a whole date
// would not fit the picker's width otherwise.
class DatePicker : public QWidget {
  Q_OBJECT
 public:
  explicit DatePicker(QWidget* parent = nullptr);

  QDate value() const;            // null when switched off
  void setValue(const QDate& d);  // a null date switches it off
  bool hasDate() const;
  // The value as eight digits (year, month, day), eight blanks when off.
  QString ymd() const;
  // The display form of the date part, e.g. "dd.MM.yyyy".
  void setDisplayFormat(const QString& format);

  bool typing() const { return m_typing; }

  QCheckBox* checkBox() const { return m_check; }
  QDateEdit* dateEdit() const { return m_edit; }

 signals:
  void changed();
  void editingFinished();

 protected:
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void emitIfChanged();
  void fitDateFont();
  QCheckBox* m_check;
  QDateEdit* m_edit;
  QDate m_last;
  bool m_typing = false;
};

}  // namespace kovrin::kit
