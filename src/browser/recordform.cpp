#include "browser/recordform.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "browser/boxtext.h"
#include "browser/fieldtext.h"
#include "common/cp437qt.h"
#include "kit/kit.h"

namespace kovrin {

RecordForm::RecordForm(const std::vector<dbf::Field>& fields, const std::vector<std::string>& raw,
                       QWidget* parent)
    : QDialog(parent), m_fields(fields), m_out(fields.size()) {
  setObjectName(QStringLiteral("bEditRec"));
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget(scroll);
  auto* form = new QFormLayout(inner);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const dbf::Field& f = fields[i];
    auto* e = new QLineEdit(editText(f, raw[i]), inner);
    e->setObjectName(cp437::toQString(f.name));
    e->setMaxLength(editLength(f));
    if (f.type == 'N') e->setAlignment(Qt::AlignRight);
    form->addRow(cp437::toQString(f.name), e);
    m_edits.push_back(e);
    m_start.push_back(e->text());
  }
  scroll->setWidget(inner);
  outer->addWidget(scroll);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Qt's own captions are English; OK reads the same in both languages.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(T("bfcancel"));
  outer->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // What the user types at once goes into the first field.
  if (!m_edits.empty()) m_edits.front()->setFocus(Qt::OtherFocusReason);
}

void RecordForm::accept() {
  // Only what was edited is taken, and checked: the others keep their
  // bytes, whatever they hold.
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (m_edits[i]->text() == m_start[i]) continue;
    QString why;
    if (!fieldBytes(m_fields[i], m_edits[i]->text(), m_out[i], &why)) {
      kit::msgStop(why, errorTitle());
      m_edits[i]->setFocus();
      return;  // the form stays open
    }
  }
  QDialog::accept();
}

void RecordForm::apply(std::vector<std::string>& raw) const {
  for (std::size_t i = 0; i < m_fields.size(); ++i)
    if (m_edits[i]->text() != m_start[i]) raw[i] = m_out[i];
}

}  // namespace kovrin
