#include "app/langswitch.h"

#include <QAbstractButton>
#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "app/mform.h"
#include "app/status.h"
#include "common/appstate.h"
#include "i18n/lang.h"

namespace kovrin {

namespace {

// The id of a language code: the first registered code that begins with it
// (case counts); 1 when none does.
int idForCode(const QString& code) {
  const QStringList codes = lang()._GetAvailLang();
  for (int i = 0; i < codes.size(); ++i)
    if (codes.at(i).startsWith(code)) return i + 1;
  return 1;
}

// The language items carry the check mark of the current language.
void markLanguage(QWidget* form) {
  const int id = lang()._GetLangId();
  for (const auto& [name, itemId] : {std::pair{"conenlang", 1}, std::pair{"condelang", 2}}) {
    if (auto* a = form->findChild<QAction*>(QLatin1String(name))) {
      a->setCheckable(true);
      a->setChecked(id == itemId);
    }
  }
}

void relabel(QWidget* form) {
  Lang& l = lang();
  auto widget = [form](const char* name) { return form->findChild<QWidget*>(QLatin1String(name)); };
  auto action = [form](const char* name) { return form->findChild<QAction*>(QLatin1String(name)); };
  auto menu = [form](const char* name) { return form->findChild<QMenu*>(QLatin1String(name)); };
  auto key = [&l](const char* control, const char* suffix) {
    return l._GetLangVar(QLatin1String(control) + QLatin1String(suffix));
  };

  // Buttons and check boxes: caption and tool tip.
  auto button = [&](const char* name) {
    if (auto* b = qobject_cast<QAbstractButton*>(widget(name))) {
      b->setText(key(name, "cap"));
      b->setToolTip(key(name, "tip"));
    }
  };
  auto tip = [&](const char* name) {
    if (QWidget* w = widget(name)) w->setToolTip(key(name, "tip"));
  };
  // Labels size themselves to their new text.
  auto label = [&](const char* name, const char* textKey) {
    if (auto* lb = qobject_cast<QLabel*>(widget(name))) {
      lb->setText(l._GetLangVar(textKey));
      lb->adjustSize();
    }
  };
  auto item = [&](const char* name, const char* textKey) {
    if (QAction* a = action(name)) a->setText(l._GetLangVar(textKey));
  };
  auto submenu = [&](const char* name, const char* textKey) {
    if (QMenu* m = menu(name)) m->setTitle(l._GetLangVar(textKey));
  };

  button("brun");
  button("bhelp");
  button("bexit");
  button("bsql");
  tip("tsql");
  button("besql");
  button("bmgr");
  tip("tmgr");
  button("bemgr");
  button("bout");
  tip("tout");
  button("beout");
  label("lsql", "lsqlval");
  label("lmgr", "lmgrval");
  label("lout", "loutval");
  tip("tbres");
  label("ldfrom", "ldfromcap");
  tip("dpfrom");
  label("ldto", "ldtocap");
  tip("dpto");
  button("cblotw");
  button("cbeqsl");
  SETSTATUS(app().STATFLAG);
  if (auto* date = qobject_cast<QLabel*>(widget("StatusDate")))
    date->setText(formatDate(QDate::currentDate()));
  item("condsql", "dsqlval");
  item("condmgr", "dmgrval");
  item("condout", "doutval");
  item("conprun", "poprun");
  submenu("poplang", "poplang");
  markLanguage(form);
  // From the first switch on, Help and Exit read like their buttons, without
  // the key hints they were built with.
  item("conhelp", "bhelpcap");
  item("conmail", "sendmail");
  item("conabout", "about");
  item("conclose", "bexitcap");
  submenu("poplsqlpar", "poplsparam");
  submenu("popmysqlpar", "popmsparam");
}

}  // namespace

QString CHANGELANG(const QVariant& language) {
  Lang& l = lang();
  QString current = l._GetLang();
  const bool isText =
      language.typeId() == QMetaType::QString || language.typeId() == QMetaType::QByteArray;
  const int id = isText ? idForCode(language.toString()) : language.toInt();
  if (id != l._GetLangId()) {
    l._SetLangById(id <= l._GetMaxLangId() ? id : 1);
    current = l._GetLang();
    setDateFormat(current == QLatin1String("DE") ? DateFormat::DMY : DateFormat::MDY);
    if (QWidget* form = mForm()) relabel(form);
  } else if (QWidget* form = mForm()) {
    // A click on the current language's item has toggled its mark off.
    markLanguage(form);
  }
  app().APPLANG = current;
  return current;
}

}  // namespace kovrin
