#pragma once

// Small things that tests over Qt types share.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ostream>

// GoogleTest prints a QString as its text in a failed expectation.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace kovrin::test {

// The whole contents of a file; empty when it cannot be read. Header-only,
// so tests that link no widgets have it too.
inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kovrin::test
