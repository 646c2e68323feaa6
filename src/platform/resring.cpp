/*
 * Keeps loaded libraries in a fixed array filled round-robin, each load freeing through the loader
 * whatever the chosen slot held; slot and holds only read that array. On Windows the free
 * functions wrap the module calls, and findResource resolves a resource by text or number into a
 * status and its locked bytes.
 */
#include "platform/resring.h"

#include <algorithm>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kovrin::resring {

Module Ring::load(const std::string& file) {
  // Cycles through 1 to kSlots: 0 gives 1, 255 gives 256, and 256 wraps to 1.
  m_last = m_last % kSlots + 1;
  Module& s = m_slots[std::size_t(m_last - 1)];
  // The slot is zeroed before the new load, so a failed load leaves it empty.
  if (s) m_loader.release(std::exchange(s, 0));
  s = m_loader.load(file);
  return s;
}

void Ring::freeAll() {
  for (Module& s : m_slots)
    if (s) m_loader.release(std::exchange(s, 0));
}

Module Ring::slot(int number) const {
  return number >= 1 && number <= kSlots ? m_slots[std::size_t(number - 1)] : 0;
}

bool Ring::holds(Module m) const {
  // Empty slots hold 0, so 0 must be refused first or it would match any empty slot.
  return m && std::find(m_slots.begin(), m_slots.end(), m) != m_slots.end();
}

#if defined(_WIN32)

Module ownModule() {
  return reinterpret_cast<Module>(GetModuleHandleA(nullptr));
}

Module loadLibrary(const std::string& file) {
  return reinterpret_cast<Module>(LoadLibraryExA(file.c_str(), nullptr, 0));
}

void freeLibrary(Module m) {
  FreeLibrary(reinterpret_cast<HMODULE>(m));
}

Resource findResource(Module m, const std::string& type, const ResourceName& name) {
  const HMODULE module = reinterpret_cast<HMODULE>(m);
  const LPCSTR kind = type.empty() ? MAKEINTRESOURCEA(10) : type.c_str();  // RT_RCDATA
  const std::string* text = std::get_if<std::string>(&name);
  const LPCSTR which = text ? text->c_str() : MAKEINTRESOURCEA(std::get<std::uint16_t>(name));
  const HRSRC found = FindResourceA(module, which, kind);
  if (!found) return {-1};
  const HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return {-2};
  // A loaded resource needs no release on 32- and 64-bit Windows: it lives
  // as long as its module.
  const void* bytes = LockResource(loaded);
  if (!bytes) return {-3};
  return {0, static_cast<const char*>(bytes), std::size_t(SizeofResource(module, found))};
}

#endif

}  // namespace kovrin::resring
