#pragma once

// What the run tests through the main window share: the window, built once
// per process in English, and what it shows of a run.

#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/mform.h"
#include "i18n/lang.h"
#include "kit/kit.h"

namespace kovrin::test {

inline MainForm* theForm() {
  static MainForm* form = [] {
    LANGINIT();
    lang().SetLang("EN");
    return DEFINEMFORM();
  }();
  return form;
}

inline QString tbres() {
  return kit::control<QLabel>("mForm", "tbres")->text();
}

inline bool meterVisible() {
  QWidget* m = kit::control<QWidget>("mForm", "pbproc");
  return m && !m->isHidden();
}

}  // namespace kovrin::test
