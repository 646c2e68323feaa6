#pragma once

// The record-edit form: one labelled entry per field, OK and Cancel.

#include <QDialog>
#include <QStringList>
#include <string>
#include <vector>

#include "dbf/dbf.h"

class QLineEdit;

namespace kovrin {

// The form shows each field's content (a memo's text). OK takes the edited
// texts only when each of those fields can hold its text; else a box says
// why and the form stays open.
class RecordForm : public QDialog {
 public:
  RecordForm(const std::vector<dbf::Field>& fields, const std::vector<std::string>& raw,
             QWidget* parent);

  void accept() override;
  // The new contents of the fields whose text was changed.
  void apply(std::vector<std::string>& raw) const;

 private:
  const std::vector<dbf::Field>& m_fields;
  std::vector<QLineEdit*> m_edits;
  QStringList m_start;
  std::vector<std::string> m_out;
};

}  // namespace kovrin
