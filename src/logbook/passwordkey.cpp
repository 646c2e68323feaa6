#include <QString>

#include "common/installation.h"
#include "logbook/cipher.h"

namespace kovrin {

std::string storedPasswordKey() {
  const QByteArray key = installationSetting(QStringLiteral("StoredPasswordKey"),
                                             QString::fromLatin1(kStoredPasswordKeyDefault))
                             .toUtf8();
  // installationSetting never gives an empty value; guard anyway, an empty
  // key cannot encipher.
  return key.isEmpty() ? std::string(kStoredPasswordKeyDefault) : key.toStdString();
}

std::string storePassword(std::string_view password) {
  return storePassword(password, storedPasswordKey());
}

std::string readStoredPassword(std::string_view stored) {
  return readStoredPassword(stored, storedPasswordKey());
}

}  // namespace kovrin
