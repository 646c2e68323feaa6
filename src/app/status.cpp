#include "app/status.h"

#include <QAction>
#include <QPushButton>

#include "app/mform.h"
#include "i18n/lang.h"
#include "kit/progressmeter.h"

namespace kovrin {

namespace {

// Lamp, text and the Run controls of one state; nothing without a window.
void showState(const char* textKey, const char* lamp, bool runEnabled) {
  MainForm* f = mForm();
  if (!f) return;
  f->setStatusItem(lang().GetLangVar(textKey), QString::fromLatin1(lamp));
  f->controls().brun->setEnabled(runEnabled);
  f->controls().conprun->setEnabled(runEnabled);
}

}  // namespace

void SETSTATUS(StatusState n) {
  AppState& a = app();
  if (MainForm* f = mForm()) {
    const MainControls& c = f->controls();
    c.besql->setEnabled(a.SQLOK && !a.USEMYSQL);
    c.bemgr->setEnabled(a.MGROK);
    c.beout->setEnabled(a.OUTOK);
  }

  switch (n) {
    case StatusState::Error:
      showState("staterrinfo", "LED_ERR", false);
      break;
    case StatusState::Ready:
      // Both languages, so that a later switch shows the same backend and version.
      lang().SetLangVar(QStringLiteral("DE"), QStringLiteral("statruninfo"),
                        statRunInfo(true, a.USEMYSQL, a.SQLVERS));
      lang().SetLangVar(QStringLiteral("EN"), QStringLiteral("statruninfo"),
                        statRunInfo(false, a.USEMYSQL, a.SQLVERS));
      showState("statruninfo", "LED_ON", true);
      break;
    case StatusState::Checking:
      showState("statchkinfo", "LED_ATT", false);
      break;
    default:  // Select, and any number that names no state
      n = StatusState::Select;
      showState("statselinfo", "LED_ATT", false);
      break;
  }
  a.STATFLAG = n;
}

bool focusRunIfReady() {
  if (!InputsReady()) return false;
  SETSTATUS(StatusState::Ready);
  if (MainForm* f = mForm()) f->controls().brun->setFocus();
  return true;
}

void SHOWPBAR() {
  if (MainForm* f = mForm()) f->progressStart();
}

void UPDPBAR(double n, double t) {
  if (MainForm* f = mForm()) f->progress(n, t);
}

void CLOSEPBAR() {
  if (MainForm* f = mForm()) f->progressEnd();
}

}  // namespace kovrin
