#include "app/layout.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "common/appstate.h"

namespace kovrin {

void MFORMRESIZE() {}

void SETFONT(const QString& name, double size) {
  QFont f = name.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(name);
  f.setPointSizeF(size);
  QApplication::setFont(f);
  app().APPFONTNAME = f.family();
  app().APPFONTSIZE = size;
}

}  // namespace kovrin
