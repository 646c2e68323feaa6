#pragma once

// The Windows calls behind some of the system helpers, in plain C++ so that
// the Windows leg builds and runs them. Only on Windows.
#if defined(_WIN32)
namespace kovrin::winapi {

// IsWow64Process, looked up in kernel32 at each call, about this process:
// true for a 32-bit process on 64-bit Windows; false for any other and where
// the function does not exist.
bool isWow64Process();

// The language id (the low 16 bits) of the keyboard layout of the thread
// that owns the foreground window.
int foregroundKeyboardLanguage();

}  // namespace kovrin::winapi
#endif
