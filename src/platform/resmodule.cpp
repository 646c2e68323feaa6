#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <map>

#include "platform/ohgwb.h"
#include "platform/resring.h"

namespace kovrin {

namespace {

// A resource under a root of the Qt resources: "<root>/<type>/<name or number>".
ModuleResource qtResource(const QString& root, const QString& type, const ResourceName& name) {
  const QString kind = type.isEmpty() ? QStringLiteral("RCDATA") : type;
  const QString* text = std::get_if<QString>(&name);
  const QString which = text ? *text : QString::number(std::get<quint16>(name));
  const QString path = QLatin1Char(':') + root + QLatin1Char('/') + kind + QLatin1Char('/') + which;
  const QFileInfo info(path);
  if (!info.exists()) return {-1, {}};
  QFile res(path);
  if (info.isDir() || !res.open(QIODevice::ReadOnly)) return {-2, {}};
  const qint64 size = res.size();
  QByteArray bytes = res.readAll();
  if (bytes.size() != size) return {-3, {}};
  return {0, bytes};
}

#if !defined(Q_OS_WIN)

// A loaded resource file: its bytes, which Qt reads in place, and the root it
// is mapped under.
struct Library {
  QByteArray bytes;
  QString root;
};

std::map<resring::Module, Library>& libraries() {
  static std::map<resring::Module, Library> l;
  return l;
}

resring::Module loadResourceFile(const std::string& file) {
  QFile f(QString::fromLocal8Bit(file.data(), qsizetype(file.size())));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // Each load a module of its own, never given out again: one that was
  // freed finds nothing later.
  static resring::Module last = 0;
  const resring::Module m = last + 1;
  Library lib{f.readAll(), QStringLiteral("/resource-library-%1").arg(m)};
  if (lib.bytes.isEmpty() ||
      !QResource::registerResource(reinterpret_cast<const uchar*>(lib.bytes.constData()), lib.root))
    return 0;
  last = m;
  libraries().emplace(m, std::move(lib));
  return m;
}

void freeResourceFile(resring::Module m) {
  const auto it = libraries().find(m);
  if (it == libraries().end()) return;
  QResource::unregisterResource(reinterpret_cast<const uchar*>(it->second.bytes.constData()),
                                it->second.root);
  libraries().erase(it);
}

// Stands for the program's own module: an address, far above the count of
// loaded files.
const char kOwnModule = 0;

#endif

// Made once and never destroyed: the libraries stay loaded until the process
// ends, and nothing is unmapped while Qt's resource tables go away.
resring::Modules& modules() {
#if defined(Q_OS_WIN)
  static auto* m =
      new resring::Modules({resring::loadLibrary, resring::freeLibrary}, resring::ownModule());
#else
  static auto* m =
      new resring::Modules({loadResourceFile, freeResourceFile}, resring::Module(&kOwnModule));
#endif
  return *m;
}

std::string fileName(const QString& file) {
  return file.toLocal8Bit().toStdString();
}

}  // namespace

quintptr programResourceModule() {
  return modules().own();
}

quintptr loadResourceLibrary(const QString& file) {
  return modules().load(fileName(file));
}

void freeResourceLibraries() {
  modules().freeAll();
}

quintptr getResourceModule() {
  return modules().get();
}

quintptr setResourceModule(const QString& file) {
  return modules().set(fileName(file));
}

quintptr setResourceModule(quintptr module) {
  return modules().set(resring::Module(module));
}

void resetResourceModule() {
  modules().reset();
}

ModuleResource moduleResource(const QString& type, const ResourceName& name) {
  const resring::Module m = modules().get();
  // The program's own resources are compiled in on every system.
  if (m == modules().own()) return qtResource(QString(), type, name);
  if (!modules().usable()) return {-1, {}};  // freed by the ring: nothing to find
#if defined(Q_OS_WIN)
  const QString* text = std::get_if<QString>(&name);
  const resring::ResourceName native =
      text ? resring::ResourceName(text->toLocal8Bit().toStdString())
           : resring::ResourceName(std::uint16_t(std::get<quint16>(name)));
  const resring::Resource r = resring::findResource(m, type.toLocal8Bit().toStdString(), native);
  if (r.status != 0) return {r.status, {}};
  return {0, QByteArray(r.data, qsizetype(r.size))};
#else
  const auto it = libraries().find(m);
  if (it == libraries().end()) return {-1, {}};  // no module of ours: nothing to find
  return qtResource(it->second.root, type, name);
#endif
}

}  // namespace kovrin
