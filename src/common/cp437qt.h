/*
 * Bridges code page 437 bytes and QString by way of UTF-8, so the table in cp437.cpp governs both
 * directions and Lacking decides what characters outside it become.
 */
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "common/cp437.h"

// The code page 437 conversion for interface texts.
namespace kovrin::cp437 {

inline QString toQString(std::string_view bytes) {
  const std::string u = toUtf8(bytes);
  return QString::fromUtf8(u.data(), qsizetype(u.size()));
}

inline std::string fromQString(const QString& s, Lacking lacking = Lacking::Latin1) {
  const QByteArray u = s.toUtf8();
  return fromUtf8(std::string_view(u.constData(), size_t(u.size())), lacking);
}

}  // namespace kovrin::cp437
