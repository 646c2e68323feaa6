#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "platform/sysinfo.h"

namespace kovrin {

bool installSystemTranslations() {
  // One per application object: it owns the translator, so a later one
  // (the tests make several) installs its own.
  static QPointer<QTranslator> installed;
  if (installed) return true;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  auto* t = new QTranslator(app);
  if (!t->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  installed = t;
  return true;
}

}  // namespace kovrin
