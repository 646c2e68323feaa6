#include "platform/resmodule.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "platform/resring.h"

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovrin {

namespace {

#if !defined(Q_OS_WIN)

// A loaded resource file: its bytes, which Qt reads in place, the root it is
// mapped under, and what names the file's version on disk, so that loads of
// the same file share one copy.
struct Library {
  QByteArray bytes;
  QString root;
  QByteArray identity;
};

std::map<resring::Module, Library>& libraries() {
  static std::map<resring::Module, Library> l;
  return l;
}

// Whether a resource's bytes lie in a loaded file's copy: then it is that
// library's, whichever path found it.
bool inBytes(const char* p, const QByteArray& bytes) {
  return p && std::less_equal<const char*>()(bytes.constBegin(), p) &&
         std::less<const char*>()(p, bytes.constEnd());
}
bool inAnyLibrary(const char* p) {
  for (const auto& [m, lib] : libraries())
    if (inBytes(p, lib.bytes)) return true;
  return false;
}

quint32 be32(const uchar* p) {
  return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}
quint16 be16(const uchar* p) {
  return quint16(p[0] << 8 | p[1]);
}

// Whether everything Qt's resource reader follows in a binary resource file
// lies inside its bytes: the header, every node of the tree reached from the
// root (each once), their names and their data. Qt itself trusts the offsets.
bool wellFormedResources(const QByteArray& bytes) {
  const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
  const quint64 size = quint64(bytes.size());
  if (size < 20 || std::memcmp(b, "qres", 4) != 0) return false;
  const quint32 version = be32(b + 4);
  const quint64 tree = be32(b + 8), data = be32(b + 12), names = be32(b + 16);
  if (version < 1 || version > 3 || (version >= 3 && size < 24)) return false;
  const quint64 nodeSize = version >= 2 ? 22 : 14;
  if (tree >= size || data >= size || names >= size) return false;
  const quint64 nodes = (size - tree) / nodeSize;
  if (nodes == 0) return false;
  constexpr quint16 kCompressed = 0x01, kDirectory = 0x02;
  std::vector<bool> reached(nodes);
  std::vector<quint64> todo{0};
  reached[0] = true;
  while (!todo.empty()) {
    const quint64 node = todo.back();
    todo.pop_back();
    const uchar* n = b + tree + node * nodeSize;
    const quint16 flags = be16(n + 4);
    const quint64 name = names + be32(n);
    if (name + 6 > size || name + 6 + 2 * quint64(be16(b + name)) > size) return false;
    if (flags & kDirectory) {
      const quint64 count = be32(n + 6), first = be32(n + 10);
      if (count > nodes || first > nodes - count) return false;
      for (quint64 c = first; c < first + count; ++c) {
        if (reached[c]) return false;  // a loop, or a node of two folders
        reached[c] = true;
        todo.push_back(c);
      }
    } else {
      if (node == 0) return false;  // the root is a folder
      const quint64 at = data + be32(n + 10);
      if (at + 4 > size) return false;
      const quint64 length = be32(b + at);
      // Compressed data begins with its size.
      if (at + 4 + length > size || ((flags & kCompressed) && length < 4)) return false;
    }
  }
  return true;
}

// What names a file's version: device, inode, size and modification time.
QByteArray fileIdentity(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) +
         ':' + QByteArray::number(qint64(st.st_size)) + ':' +
         QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
         QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

resring::Module loadResourceFile(const std::string& file) {
  // Without blocking: a named pipe or a device is no resource file.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  QFile f;
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return 0;
  }
  const QByteArray identity = fileIdentity(fd);
  if (identity.isEmpty()) return 0;
  // Each load a module of its own, never given out again: one that was
  // freed finds nothing later.
  static resring::Module last = 0;
  const resring::Module m = last + 1;
  Library lib{{}, QStringLiteral("/resource-library-%1").arg(m), identity};
  for (const auto& [other, loaded] : libraries())
    if (loaded.identity == identity) {
      lib.bytes = loaded.bytes;  // checked already
      break;
    }
  if (lib.bytes.isNull()) {
    lib.bytes = f.readAll();
    if (!wellFormedResources(lib.bytes)) return 0;
  }
  if (!QResource::registerResource(reinterpret_cast<const uchar*>(lib.bytes.constData()), lib.root))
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

// A resource under a root of the Qt resources: "<root>/<type>/<name or
// number>". Qt looks a path up in every registered file, so a file's bytes
// count only when they lie in the module's own: the program's compiled-in
// data for the program's module (library is null), the file's copy for a
// library.
ModuleResource qtResource(const QString& root, const QString& type, const ResourceName& name,
                          const QByteArray* library) {
  const QString kind = type.isEmpty() ? QStringLiteral("RCDATA") : type;
  const QString* text = std::get_if<QString>(&name);
  const QString which = text ? *text : QString::number(std::get<quint16>(name));
  const QString path = QLatin1Char(':') + root + QLatin1Char('/') + kind + QLatin1Char('/') + which;
  const QResource res(path);
  if (!res.isValid()) return {-1, {}};
  if (QFileInfo(path).isDir()) return {-2, {}};
  const auto* at = reinterpret_cast<const char*>(res.data());
#if !defined(Q_OS_WIN)
  if (library ? !inBytes(at, *library) : inAnyLibrary(at)) return {-1, {}};
#else
  (void)library;
  (void)at;
#endif
  // What a compressed entry claims (its zlib size prefix, its zstd frame
  // header) is what Qt reserves before it unpacks: a claim past the bound is
  // refused here, before any of it is reserved.
  const qint64 size = res.uncompressedSize();
  if (size < 0 ||
      (res.compressionAlgorithm() != QResource::NoCompression && size > kLargestUnpackedResource))
    return {-3, {}};
  const QByteArray bytes = res.uncompressedData();
  if (bytes.size() != size) return {-3, {}};
  // Uncompressed data comes as a view into the file's copy, which a later
  // free drops.
  return {0, QByteArray(bytes.constData(), bytes.size())};
}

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
  if (m == modules().own()) return qtResource(QString(), type, name, nullptr);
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
  return qtResource(it->second.root, type, name, &it->second.bytes);
#endif
}

int RCDATATOFILE(const QVariant& resource, const QString& file, const QString& type) {
  ResourceName name = quint16(resource.toLongLong() & 0xFFFF);
  if (resource.typeId() == QMetaType::QString && !resource.toString().isEmpty())
    name = resource.toString();
  const ModuleResource res = moduleResource(type, name);
  if (res.status != 0) return res.status;
  const qint64 size = res.bytes.size();
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -4;
  const qint64 written = out.write(res.bytes);
  // Buffered bytes that cannot go out count as not written.
  const bool flushed = out.flush();
  out.close();
  if (written != size || !flushed) return -5;
  return int(written);
}

}  // namespace kovrin
