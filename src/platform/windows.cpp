#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

#include "platform/instance.h"

namespace kovrin {

QWindow* ownWindow(quintptr handle) {
  if (!handle || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  for (QWindow* w : QGuiApplication::allWindows()) {
    // Only windows that have a native window already: asking another for its
    // id would create one.
    if (w->handle() && quintptr(w->winId()) == handle) return w;
  }
  return nullptr;
}

void SETWTRANSPARENT(quintptr handle, int alpha) {
  if (QWindow* w = ownWindow(handle)) w->setOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

}  // namespace kovrin
