// The Windows calls of the resource modules and of the system helpers, with
// two real resource libraries built beside this test (tests/platform/data).
// Only the Windows leg builds it.
#include "platform/resring.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/winapi.h"

using namespace kovrin;

namespace {

const std::string kLibraryA = "library-a.dll";
const std::string kLibraryB = "library-b.dll";

bool loaded(const std::string& library) {
  return GetModuleHandleA(library.c_str()) != nullptr;
}

std::string_view bytes(const resring::Resource& r) {
  return {r.data, r.size};
}

resring::Loader systemLoader() {
  return {resring::loadLibrary, resring::freeLibrary};
}

}  // namespace

TEST(ResourceLibrary, ResourcesOfALoadedLibrary) {
  resring::Modules modules(systemLoader(), resring::ownModule());
  EXPECT_EQ(modules.get(), reinterpret_cast<resring::Module>(GetModuleHandleA(nullptr)));
  const resring::Module a = modules.set(kLibraryA);
  ASSERT_NE(a, 0u) << "error " << GetLastError();
  EXPECT_NE(a, modules.own());
  EXPECT_TRUE(loaded(kLibraryA));

  struct Case {
    const char* type;
    resring::ResourceName name;
    int status;
    const char* begins;  // the first bytes of a resource that is found
  };
  const Case cases[] = {
      {"", std::uint16_t(1001), 0, "{\\rtf1"},
      {"", std::string("#1001"), 0, "{\\rtf1"},  // Windows' own way to name a number
      {"TESTTYPE", std::string("named"), 0, "a resource of a type and name of its own"},
      {"", std::uint16_t(1002), -1, nullptr},
      {"TESTTYPE", std::uint16_t(1001), -1, nullptr},
      {"RCDATA", std::uint16_t(1001), -1, nullptr},  // a type by name is not type 10
  };
  for (const Case& c : cases) {
    const resring::Resource r = resring::findResource(modules.get(), c.type, c.name);
    EXPECT_EQ(r.status, c.status) << c.type;
    if (c.begins) {
      EXPECT_TRUE(bytes(r).starts_with(c.begins)) << c.type;
    }
  }
  const resring::Resource help = resring::findResource(a, "", std::uint16_t(1001));
  EXPECT_NE(bytes(help).find("Help from resource library A."), std::string_view::npos);
  EXPECT_EQ(bytes(help).back(), '\0');

  modules.reset();
  EXPECT_EQ(modules.get(), modules.own());
  EXPECT_FALSE(loaded(kLibraryA));
}

TEST(ResourceLibrary, WhatCannotBeLoadedGivesNoModule) {
  resring::Modules modules(systemLoader(), resring::ownModule());
  EXPECT_EQ(modules.load("no-such-library.dll"), 0u);
  EXPECT_EQ(modules.set("no-such-library.dll"), modules.own());
}

// 256 slots in turn: the 257th load frees the library of the first slot.
// Windows counts the loads of one library, so B stays loaded while any slot
// holds it, and A goes with the first slot.
TEST(ResourceLibrary, TheRingHolds256Libraries) {
  resring::Ring ring(systemLoader());
  ASSERT_NE(ring.load(kLibraryA), 0u);
  for (int i = 2; i <= 256; ++i) ASSERT_NE(ring.load(kLibraryB), 0u);
  EXPECT_TRUE(loaded(kLibraryA)) << "256 libraries are loaded at once";
  EXPECT_NE(ring.slot(256), 0u);

  const resring::Module b = ring.load(kLibraryB);
  EXPECT_FALSE(loaded(kLibraryA)) << "the first slot was freed";
  EXPECT_EQ(ring.slot(1), b);
  EXPECT_TRUE(ring.holds(b));

  ring.freeAll();
  EXPECT_FALSE(loaded(kLibraryB)) << "every slot was freed";
  EXPECT_EQ(ring.slot(1), 0u);
}

TEST(WindowsCalls, Wow64AndTheKeyboardLayout) {
  // Only a 32-bit process runs under the 64-bit system's emulation.
  if (sizeof(void*) == 8) {
    EXPECT_FALSE(winapi::isWow64Process());
  }
  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_EQ(winapi::isWow64Process(), bool(wow64));

  // A language that Windows knows by its id.
  const int id = winapi::foregroundKeyboardLanguage();
  EXPECT_GT(id, 0);
  EXPECT_LE(id, 0xFFFF);
  char name[128] = {};
  EXPECT_GT(GetLocaleInfoA(MAKELCID(LANGID(id), SORT_DEFAULT), LOCALE_SENGLISHLANGUAGENAME, name,
                           int(sizeof name)),
            0)
      << id;
}
