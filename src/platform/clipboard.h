#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kovrin {

// The clipboard as text in single bytes (the ANSI code page on Windows,
// windows-1252 elsewhere), up to the first zero byte. The whole helpers open
// the clipboard for this program, do their work and close it again.
QByteArray GETCLIPTEXT();  // empty when it holds no text or cannot be opened
bool SETCLIPTEXT(const QByteArray& text);
bool CLEARCLIP();
// Windows' clipboard calls. Only one owner has the clipboard open at a time;
// the data calls need it open. Off Windows the formats map onto what the
// clipboard holds: 1, 7, 13 and 16 to text, 2, 8 and 17 to an image, 15 to
// file names.
bool ISCLIPBOARDFORMATAVAILABLE(int format);
bool OPENCLIPBOARD(quintptr handle);
bool CLOSECLIPBOARD();
bool EMPTYCLIPBOARD();
QByteArray GETCLIPBOARDDATA();
int SETCLIPBOARDDATA(const QByteArray& text);  // always 0

}  // namespace kovrin
