/*
 * Shows error and warning boxes through the window kit, each titled "Kovrin - " followed by the
 * translated text of its key.
 */
#include "app/boxes.h"

#include "i18n/lang.h"
#include "kit/kit.h"

namespace kovrin {

QString boxTitle(const char* key) {
  return QStringLiteral("Kovrin - ") + T(key);
}

void errorBox(const QString& text) {
  kit::msgStop(text, boxTitle("msgerror"));
}

void warningBox(const QString& text) {
  kit::msgExclamation(text, boxTitle("msgwarn"));
}

}  // namespace kovrin
