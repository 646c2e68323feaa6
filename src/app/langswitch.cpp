#include "app/langswitch.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include "app/appstate.h"
#include "app/layout.h"
#include "app/mform.h"
#include "app/status.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"

namespace kovrin {

namespace {

// The id of a language code: the first registered code that begins with it
// (case counts); 1 when none does.
int idForCode(const QString& code) {
  const QStringList codes = lang().GetAvailLang();
  for (int i = 0; i < codes.size(); ++i)
    if (codes.at(i).startsWith(code)) return i + 1;
  return 1;
}

// The language items carry the check mark of the current language.
void markLanguage(const MainControls& c) {
  const int id = lang().GetLangId();
  for (const auto& [item, itemId] : {std::pair{c.conenlang, 1}, std::pair{c.condelang, 2}}) {
    item->setCheckable(true);
    item->setChecked(id == itemId);
  }
}

void relabel(const MainControls& c) {
  Lang& l = lang();
  auto key = [&l](const char* control, const char* suffix) {
    return l.GetLangVar(QLatin1String(control) + QLatin1String(suffix));
  };

  // Buttons and check boxes: caption and tool tip.
  auto button = [&](QAbstractButton* b, const char* name) {
    b->setText(key(name, "cap"));
    b->setToolTip(key(name, "tip"));
  };
  auto tip = [&](QWidget* w, const char* name) { w->setToolTip(key(name, "tip")); };
  // Labels size themselves to their new text.
  auto label = [&](QLabel* lb, const char* textKey) {
    lb->setText(l.GetLangVar(textKey));
    lb->adjustSize();
  };
  auto item = [&](QAction* a, const char* textKey) { a->setText(l.GetLangVar(textKey)); };
  auto submenu = [&](QMenu* m, const char* textKey) { m->setTitle(l.GetLangVar(textKey)); };

  button(c.brun, "brun");
  button(c.bhelp, "bhelp");
  button(c.bexit, "bexit");
  button(c.bsql, "bsql");
  tip(c.tsql, "tsql");
  button(c.besql, "besql");
  button(c.bmgr, "bmgr");
  tip(c.tmgr, "tmgr");
  button(c.bemgr, "bemgr");
  button(c.bout, "bout");
  tip(c.tout, "tout");
  button(c.beout, "beout");
  label(c.lsql, "lsqlval");
  label(c.lmgr, "lmgrval");
  label(c.lout, "loutval");
  tip(c.tbres, "tbres");
  label(c.ldfrom, "ldfromcap");
  tip(c.dpfrom, "dpfrom");
  label(c.ldto, "ldtocap");
  tip(c.dpto, "dpto");
  button(c.cblotw, "cblotw");
  button(c.cbeqsl, "cbeqsl");
  SETSTATUS(app().STATFLAG);
  c.StatusDate->setText(formatDate(QDate::currentDate()));
  // The pickers show their dates as the other date texts do.
  for (kit::DatePicker* p : {c.dpfrom, c.dpto}) p->setDisplayFormat(dateFormatPattern());
  item(c.condsql, "dsqlval");
  item(c.condmgr, "dmgrval");
  item(c.condout, "doutval");
  item(c.conprun, "poprun");
  submenu(c.poplang, "poplang");
  markLanguage(c);
  // From the first switch on, Help and Exit read like their buttons, without
  // the key hints they were built with.
  item(c.conhelp, "bhelpcap");
  item(c.conmail, "sendmail");
  item(c.conabout, "about");
  item(c.conclose, "bexitcap");
  submenu(c.poplsqlpar, "poplsparam");
  submenu(c.popmysqlpar, "popmsparam");
}

}  // namespace

QString CHANGELANG(const QVariant& language) {
  Lang& l = lang();
  QString current = l.GetLang();
  const bool isText =
      language.typeId() == QMetaType::QString || language.typeId() == QMetaType::QByteArray;
  const int id = isText ? idForCode(language.toString()) : language.toInt();
  if (id != l.GetLangId()) {
    l.SetLangById(id <= l.GetMaxLangId() ? id : 1);
    current = l.GetLang();
    setDateFormat(current == QLatin1String("DE") ? DateFormat::DMY : DateFormat::MDY);
    if (MainForm* form = mForm()) {
      relabel(form->controls());
      // The labels took new widths; the pickers and the rest follow them.
      MFORMRESIZE();
    }
  } else if (MainForm* form = mForm()) {
    // A click on the current language's item has toggled its mark off.
    markLanguage(form->controls());
  }
  app().APPLANG = current;
  return current;
}

}  // namespace kovrin
