/*
 * Keeps the program's single AppState, created on first use with both date bounds set to today;
 * resetAppState move-assigns a fresh one into it, so references from app() stay valid.
 */
#include "app/appstate.h"

#include <QDate>

namespace kovrin {

namespace {
AppState& instance() {
  static AppState* s = [] {
    auto* st = new AppState;  // lives until the process ends
    st->SFROMDATE = todayYmd();
    st->STODATE = todayYmd();
    return st;
  }();
  return *s;
}
}  // namespace

AppState& app() {
  return instance();
}

void resetAppState() {
  AppState fresh;
  fresh.SFROMDATE = todayYmd();
  fresh.STODATE = todayYmd();
  instance() = std::move(fresh);
}

bool InputsReady() {
  const AppState& a = app();
  // With MySQL chosen, an open connection takes the place of the SQLite file's check.
  const bool logbook = a.USEMYSQL ? a.OSERVER != nullptr : a.SQLOK;
  return logbook && a.MGROK && a.OUTOK;
}

QString todayYmd() {
  return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

}  // namespace kovrin
