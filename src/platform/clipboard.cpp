#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringDecoder>
#include <QStringEncoder>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace kovrin {

namespace {

// Who holds the clipboard open, as OpenClipboard keeps it per window.
struct ClipboardLock {
  bool open = false;
  quintptr owner = 0;
};

ClipboardLock& lock() {
  static ClipboardLock l;
  return l;
}

// The whole helpers open the clipboard for this program.
constexpr quintptr kProgram = 0;

QClipboard* clipboard() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  return QGuiApplication::clipboard();
}

QByteArray upToZero(const QByteArray& bytes) {
  const qsizetype zero = bytes.indexOf('\0');
  return zero < 0 ? bytes : bytes.left(zero);
}

// CF_TEXT is in the ANSI code page; elsewhere the Western one stands for it.
QByteArray toBytes(const QString& text) {
#if defined(Q_OS_WIN)
  return upToZero(text.toLocal8Bit());
#else
  QStringEncoder encode("windows-1252");
  return upToZero(encode(text));
#endif
}

QString fromBytes(const QByteArray& bytes) {
#if defined(Q_OS_WIN)
  return QString::fromLocal8Bit(upToZero(bytes));
#else
  QStringDecoder decode("windows-1252");
  return decode(upToZero(bytes));
#endif
}

// Plain text only: Qt counts file names as text too, Windows does not.
bool holdsText(const QMimeData* data) {
  return data && data->hasFormat(QStringLiteral("text/plain"));
}

QByteArray clipboardText(QClipboard* c) {
  const QMimeData* data = c->mimeData();
  if (!holdsText(data)) return QByteArray();
  return toBytes(data->text());
}

}  // namespace

bool ISCLIPBOARDFORMATAVAILABLE(int format) {
#if defined(Q_OS_WIN)
  return IsClipboardFormatAvailable(UINT(format)) != 0;
#else
  QClipboard* c = clipboard();
  if (!c) return false;
  const QMimeData* data = c->mimeData();
  if (!data) return false;
  switch (format) {
    case 1:   // CF_TEXT
    case 7:   // CF_OEMTEXT
    case 13:  // CF_UNICODETEXT
    case 16:  // CF_LOCALE, which comes with any text
      return holdsText(data);
    case 2:   // CF_BITMAP
    case 8:   // CF_DIB
    case 17:  // CF_DIBV5
      return data->hasImage();
    case 15:  // CF_HDROP
      return data->hasUrls();
    default:
      return false;
  }
#endif
}

bool OPENCLIPBOARD(quintptr handle) {
  if (!clipboard()) return false;
  ClipboardLock& l = lock();
  if (l.open && l.owner != handle) return false;
  l.open = true;
  l.owner = handle;
  return true;
}

bool CLOSECLIPBOARD() {
  ClipboardLock& l = lock();
  if (!l.open) return false;
  l = ClipboardLock{};
  return true;
}

bool EMPTYCLIPBOARD() {
  QClipboard* c = clipboard();
  if (!c || !lock().open) return false;
  c->clear();
  return true;
}

QByteArray GETCLIPBOARDDATA() {
  QClipboard* c = clipboard();
  if (!c || !lock().open) return QByteArray();
  return clipboardText(c);
}

int SETCLIPBOARDDATA(const QByteArray& text) {
  QClipboard* c = clipboard();
  if (c && lock().open) c->setText(fromBytes(text));
  return 0;
}

QByteArray GETCLIPTEXT() {
  if (!OPENCLIPBOARD(kProgram)) return QByteArray();
  const QByteArray text = GETCLIPBOARDDATA();
  CLOSECLIPBOARD();
  return text;
}

bool SETCLIPTEXT(const QByteArray& text) {
  if (!OPENCLIPBOARD(kProgram)) return false;
  EMPTYCLIPBOARD();
  SETCLIPBOARDDATA(text);
  CLOSECLIPBOARD();
  return true;
}

bool CLEARCLIP() {
  if (!OPENCLIPBOARD(kProgram)) return false;
  EMPTYCLIPBOARD();
  CLOSECLIPBOARD();
  return true;
}

}  // namespace kovrin
