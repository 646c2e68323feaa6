#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;
class QWindow;

// Main windows of this and of another running instance: finding one, handing
// it the focus, announcing our own. On Windows they call the system; elsewhere
// a per-user local server stands in for the window list.
namespace kovrin {

// A handle of a top-level main window of a running instance; 0 = none.
// Off Windows the main window announces itself through a per-user local
// server named after its class and title, and the handle is a token for that
// announcement (with the top bit set).
quintptr FINDWINDOW(const QString& title, const QString& windowClass = QString());
// The hand-over calls on a found window. They take the handle of a window of
// this process (QWindow::winId(), QWidget::winId()) as well and then act on
// that window directly; an unknown handle does nothing.
void SETTOPWINDOW(quintptr handle);
void SETFOCUSWINDOW(quintptr handle);
void SHOWWINDOW(quintptr handle);  // shows and activates; a minimized window stays so
void SETACTIVEWINDOW(quintptr handle);
void SETFOREGROUNDWINDOW(quintptr handle);
// The window of this process with that handle; nullptr for any other.
QWindow* ownWindow(quintptr handle);
// The opacity of a window of this process, alpha 0 (clear) to 255 (opaque);
// values outside are taken as the nearest bound. A found window of another
// instance is left as it is.
void SETWTRANSPARENT(quintptr handle, int alpha);
// The module's wait window is the export progress window under another name:
// WAITWINDOW lives with the export (browser/export/export.h).
// The other side of FINDWINDOW: announces a main window under its title and
// class so that another instance finds it. Each hand-over call that arrives
// ("show", "activate", "top", "foreground", "focus") goes to onRequest. The
// announcement lasts as long as owner. False when a running instance holds it.
bool announceWindow(QObject* owner, const QString& title, const QString& windowClass,
                    std::function<void(const QString&)> onRequest);

}  // namespace kovrin
