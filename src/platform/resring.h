#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

// The resource modules in plain C++: the ring of loaded resource libraries,
// the current resource module over it, and on Windows the system's library
// and resource calls. No Qt, so the Windows leg builds and runs it.
namespace kovrin::resring {

// A module: on Windows its HMODULE; elsewhere what the loader hands out. 0 is
// no module.
using Module = std::uintptr_t;

// A resource by its name, or by its number.
using ResourceName = std::variant<std::string, std::uint16_t>;

// How a ring loads and frees its libraries. load gives 0 when the file cannot
// be loaded.
struct Loader {
  std::function<Module(const std::string& file)> load;
  std::function<void(Module)> release;
};

// 256 slots, filled in turn from the first; a load into a slot first frees
// the library that the slot held, so at most 256 are loaded at once.
class Ring {
 public:
  static constexpr int kSlots = 256;

  explicit Ring(Loader loader) : m_loader(std::move(loader)) {}
  ~Ring() { freeAll(); }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;

  // Loads the file into the next slot and returns its module (0 when it
  // could not be loaded: the slot is empty then).
  Module load(const std::string& file);
  void freeAll();
  // The module a slot holds, 1 to kSlots; 0 for an empty slot or another number.
  Module slot(int number) const;
  bool holds(Module m) const;

 private:
  Loader m_loader;
  std::array<Module, kSlots> m_slots{};
  int m_last = 0;  // the slot of the last load; 0 before the first
};

// The current resource module: the one set, or the program's own while none is.
// A current module that the ring frees (by freeing all, or by a load into its
// slot) stays the current one, but names nothing any more: its handle must
// not reach the system's resource calls, which would read a freed image or
// another library loaded at the same address.
class Modules {
 public:
  Modules(Loader loader, Module own) : m_ring(std::move(loader)), m_own(own) {}

  Module load(const std::string& file) {
    const bool held = m_ring.holds(m_current);
    const Module m = m_ring.load(file);
    noteFreed(held);
    return m;
  }
  void freeAll() {
    const bool held = m_ring.holds(m_current);
    m_ring.freeAll();
    noteFreed(held);
  }
  Module get() const { return m_current ? m_current : m_own; }
  // Whether the current module may be searched: false once the ring freed it.
  bool usable() const { return !m_freed; }
  // A file is loaded through the ring; a module is taken as it is.
  Module set(const std::string& file) {
    m_current = m_ring.load(file);
    m_freed = false;
    return get();
  }
  Module set(Module m) {
    m_current = m;
    m_freed = false;
    return get();
  }
  void reset() {
    m_ring.freeAll();
    m_current = 0;
    m_freed = false;
  }
  Module own() const { return m_own; }
  const Ring& ring() const { return m_ring; }

 private:
  void noteFreed(bool wasHeld) {
    if (wasHeld && !m_ring.holds(m_current)) m_freed = true;
  }

  Ring m_ring;
  Module m_own;
  Module m_current = 0;
  bool m_freed = false;
};

// One resource of a module, as RCDATATOFILE numbers the failures: 0 found,
// -1 not found, -2 cannot be loaded, -3 cannot be locked.
struct Resource {
  int status = -1;
  const char* data = nullptr;
  std::size_t size = 0;
};

#if defined(_WIN32)
// The program's own module (GetModuleHandle of the program file).
Module ownModule();
// LoadLibraryExA without flags, and FreeLibrary.
Module loadLibrary(const std::string& file);
void freeLibrary(Module m);
// FindResourceA, LoadResource, LockResource and SizeofResource; an empty type
// is RCDATA (10). The bytes stay valid while the module is loaded.
Resource findResource(Module m, const std::string& type, const ResourceName& name);
#endif

}  // namespace kovrin::resring
