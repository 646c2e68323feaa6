/*
 * Passes each wait-window request on to progressWindow under one fixed window name, with the
 * caller's five arguments unchanged.
 */
#include "browser/export/export.h"

namespace kovrin {

void WAITWINDOW(const QVariant& nAction, const QVariant& nStyle, const QVariant& cMsg,
                const QVariant& nPos, const QVariant& nMax) {
  progressWindow(QStringLiteral("_OOHG_WAITWINDOW"), nAction, nStyle, cMsg, nPos, nMax);
}

}  // namespace kovrin
