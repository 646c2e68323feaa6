#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <variant>

namespace kovrin {

// Resource modules. The program's own resources are its compiled-in Qt
// resources (":/<type>/<name or number>"). A resource library is, on Windows,
// a library with Windows resources, loaded with LoadLibraryExA; elsewhere a
// Qt binary resource file (rcc --binary), mapped under a root of its own
// while it is loaded. A module is a number: on Windows the HMODULE, elsewhere
// a number of its own for each load; 0 is none. Off Windows a number that is
// neither the program's module nor a loaded file holds no resources; a file
// whose structure does not fit its size, or that is no regular file, cannot
// be loaded; loads of one unchanged file share one copy of its bytes. Every
// module finds only its own resources.
quintptr programResourceModule();
// Loads a library into the next slot of a ring of 256, after freeing the
// library that the slot held, and returns its module; 0 when it cannot be
// loaded (the slot stays empty).
quintptr loadResourceLibrary(const QString& file);
void freeResourceLibraries();  // all 256 slots
// The current resource module; the program's own while none is set.
quintptr getResourceModule();
// A file name loads that library through the ring; a number is taken as a
// module. Both make it the current module and return getResourceModule().
quintptr setResourceModule(const QString& file);
quintptr setResourceModule(quintptr module);
// Frees every library of the ring; the program's own module is current again.
void resetResourceModule();

// The most a compressed Qt resource may unpack to, well above the largest we
// ship (a help document of a few kB): what claims more cannot be read whole.
inline constexpr qint64 kLargestUnpackedResource = qint64(64) << 20;

// A resource of the current module, by its type ("RCDATA" when empty) and
// its name or number. status: 0 found; -1 not found; -2 cannot be loaded (a
// folder of Qt resources); -3 cannot be locked or read whole (also a
// compressed one that claims to unpack to more than kLargestUnpackedResource,
// or gives no size).
using ResourceName = std::variant<QString, quint16>;
struct ModuleResource {
  int status = -1;
  QByteArray bytes;
};
ModuleResource moduleResource(const QString& type, const ResourceName& name);

// Writes one resource of the current resource module (the program's own
// unless another is set: setResourceModule) into a file, replacing it.
// resource: a non-empty text names it, otherwise its number (low 16 bits)
// does; type: RCDATA when empty. The program's own resources live at
// ":/<type>/<name or number>". Result: the bytes written; -1 not found, -2
// cannot be loaded, -3 cannot be read whole, -4 the file cannot be created,
// -5 fewer bytes written.
int RCDATATOFILE(const QVariant& resource, const QString& file, const QString& type = QString());

}  // namespace kovrin
