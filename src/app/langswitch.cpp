#include "app/langswitch.h"

#include "common/appstate.h"
#include "i18n/lang.h"

namespace kovrin {

QString CHANGELANG(const QVariant&) {
  app().APPLANG = lang()._GetLang();
  return app().APPLANG;
}

}  // namespace kovrin
