#include "app/status.h"

#include <QAction>
#include <QPushButton>

#include "app/mform.h"
#include "common/appstate.h"
#include "i18n/lang.h"
#include "kit/progressmeter.h"

namespace kovrin {

namespace {

template <class T>
T* mainControl(const char* name) {
  MainForm* f = mForm();
  return f ? f->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void enable(const char* name, bool on) {
  if (auto* b = mainControl<QPushButton>(name)) b->setEnabled(on);
}

void enableRun(bool on) {
  enable("brun", on);
  if (auto* a = mainControl<QAction>("conprun")) a->setEnabled(on);
}

void showState(const char* textKey, const char* lamp) {
  if (MainForm* f = mForm())
    f->setStatusItem(lang()._GetLangVar(textKey), QString::fromLatin1(lamp));
}

}  // namespace

void SETSTATUS(int n) {
  AppState& a = app();
  enable("besql", a.SQLOK && !a.USEMYSQL);
  enable("bemgr", a.MGROK);
  enable("beout", a.OUTOK);

  switch (n) {
    case STATUS_ERROR:
      showState("staterrinfo", "LED_ERR");
      enableRun(false);
      a.STATFLAG = STATUS_ERROR;
      break;
    case STATUS_READY:
      // Both languages, so that a later switch shows the same backend and version.
      lang()._SetLangVar(QStringLiteral("DE"), QStringLiteral("statruninfo"),
                         statRunInfo(true, a.USEMYSQL, a.SQLVERS));
      lang()._SetLangVar(QStringLiteral("EN"), QStringLiteral("statruninfo"),
                         statRunInfo(false, a.USEMYSQL, a.SQLVERS));
      showState("statruninfo", "LED_ON");
      enableRun(true);
      a.STATFLAG = STATUS_READY;
      break;
    case STATUS_CHECKING:
      showState("statchkinfo", "LED_ATT");
      enableRun(false);
      a.STATFLAG = STATUS_CHECKING;
      break;
    default:
      showState("statselinfo", "LED_ATT");
      enableRun(false);
      a.STATFLAG = STATUS_SELECT;
      break;
  }
}

bool InputsReady() {
  const AppState& a = app();
  const bool logbook = a.USEMYSQL ? a.OSERVER != nullptr : a.SQLOK;
  return logbook && a.MGROK && a.OUTOK;
}

void SHOWPBAR() {
  auto* m = mainControl<kit::ProgressMeter>("pbproc");
  if (!m) return;
  m->setValue(0);
  m->setBackgroundColor(QColor(210, 210, 210));
  m->setForegroundColor(QColor(255, 0, 0));
  m->show();
  m->repaint();
}

void UPDPBAR(double n, double t) {
  auto* m = mainControl<kit::ProgressMeter>("pbproc");
  if (!m) return;
  // Colour and value from the same quotient, each cut on its own scale.
  const int k = int(n / t * 255);
  m->setForegroundColor(QColor(255 - k, k, 0));
  m->setValue(int(n / t * 100));
}

void CLOSEPBAR() {
  auto* m = mainControl<kit::ProgressMeter>("pbproc");
  if (!m) return;
  m->setValue(0);
  m->hide();
}

}  // namespace kovrin
