/*
 * Two Windows queries: whether this process runs under WOW64, and the language of the foreground
 * window's keyboard layout.
 */
#include "platform/winapi.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdint>

namespace kovrin::winapi {

bool isWow64Process() {
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel = GetModuleHandleA("kernel32");
  if (!kernel) return false;
  // The function is looked up at run time, so a kernel32 without it gives a null pointer and the
  // answer is false.
  const auto fn = reinterpret_cast<IsWow64Fn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow64 = FALSE;
  return fn && fn(GetCurrentProcess(), &wow64) && wow64;
}

int foregroundKeyboardLanguage() {
  // Without a foreground window the thread is 0, which GetKeyboardLayout
  // takes as this thread.
  const HWND foreground = GetForegroundWindow();
  const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  const HKL layout = GetKeyboardLayout(thread);
  // The low word of the layout handle is the language id: a low word of 0x0409 gives 1033.
  return int(reinterpret_cast<std::uintptr_t>(layout) & 0xFFFF);
}

}  // namespace kovrin::winapi
#endif
