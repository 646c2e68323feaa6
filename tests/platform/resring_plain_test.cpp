// The ring and the current resource module over a loader of our own, so the
// rules are checked on every system.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/resring.h"

using namespace kovrin;

namespace {

// Hands out a new handle per load, as a loader of distinct files does, and
// keeps what is still loaded.
struct FakeLoader {
  std::map<resring::Module, std::string> loaded;
  resring::Module next = 100;
  resring::Loader loader() {
    return {[this](const std::string& file) -> resring::Module {
              if (file.empty()) return 0;
              loaded[++next] = file;
              return next;
            },
            [this](resring::Module m) { loaded.erase(m); }};
  }
};

constexpr resring::Module kOwn = 1;

}  // namespace

// A freed handle stays the current one (the operations return it), but is
// never searched again: the system would read a freed library.
TEST(ResourceModules, ACurrentModuleTheRingFreesIsNoLongerSearched) {
  FakeLoader f;
  resring::Modules modules(f.loader(), kOwn);
  const resring::Module a = modules.set("a");
  ASSERT_TRUE(modules.usable());
  modules.freeAll();
  EXPECT_EQ(modules.get(), a);
  EXPECT_FALSE(modules.usable());

  // Wrapped round: the 257th load frees the first slot, which held the current one.
  const resring::Module first = modules.set("first");
  EXPECT_TRUE(modules.usable());
  for (int i = 2; i <= resring::Ring::kSlots; ++i) ASSERT_NE(modules.load("more"), 0u);
  EXPECT_TRUE(modules.usable());
  ASSERT_NE(modules.load("one too many"), 0u);
  EXPECT_EQ(f.loaded.count(first), 0u);
  EXPECT_EQ(modules.get(), first);
  EXPECT_FALSE(modules.usable());

  modules.reset();
  EXPECT_EQ(modules.get(), kOwn);
  EXPECT_TRUE(modules.usable());
  EXPECT_TRUE(f.loaded.empty());
}

TEST(ResourceModules, ModulesTheRingNeverHeldStaySearchable) {
  FakeLoader f;
  resring::Modules modules(f.loader(), kOwn);
  // A handle set by number is the caller's.
  EXPECT_EQ(modules.set(resring::Module(42)), 42u);
  modules.load("a");
  modules.freeAll();
  EXPECT_EQ(modules.get(), 42u);
  EXPECT_TRUE(modules.usable());
  // A library that cannot be loaded leaves the program's own current.
  EXPECT_EQ(modules.set(std::string()), kOwn);
  EXPECT_TRUE(modules.usable());
}
