#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <vector>

#include "platform/ohgwb.h"

using namespace kovrin;

// The resource modules with real resource files made in the build
// (tests/platform/data): A holds a help document, a named resource of a
// type of its own and a folder; B another help document. The program's own
// resources are linked in.
namespace {

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kLibraryA = QStringLiteral(RESOURCES_A);
const QString kLibraryB = QStringLiteral(RESOURCES_B);
const QString kData = QStringLiteral(DATA_DIR);

QByteArray help() {
  return moduleResource(QString(), quint16(1001)).bytes;
}

class ResourceModule : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ownHelp = fileBytes(":/RCDATA/1001");
    ASSERT_GT(m_ownHelp.size(), 1000);
    ASSERT_FALSE(fileBytes(kLibraryA).isEmpty()) << kLibraryA.toStdString();
  }
  void TearDown() override { resetResourceModule(); }
  QByteArray m_ownHelp;
};

}  // namespace

TEST_F(ResourceModule, TheProgramsOwnUntilAnotherIsSetAndAfterReset) {
  const quintptr own = programResourceModule();
  EXPECT_NE(own, 0u);
  EXPECT_EQ(getResourceModule(), own);
  EXPECT_EQ(help(), m_ownHelp);

  const quintptr a = setResourceModule(kLibraryA);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, own);
  EXPECT_EQ(getResourceModule(), a);
  EXPECT_EQ(help(), fileBytes(kData + "/library-a.rtf"));

  resetResourceModule();
  EXPECT_EQ(getResourceModule(), own);
  EXPECT_EQ(help(), m_ownHelp);
  // The reset freed the library: its module holds nothing any more.
  EXPECT_EQ(setResourceModule(a), a);
  EXPECT_EQ(moduleResource(QString(), quint16(1001)).status, -1);
}

TEST_F(ResourceModule, ResourcesOfALoadedLibrary) {
  ASSERT_NE(setResourceModule(kLibraryA), 0u);
  struct Case {
    const char* type;
    ResourceName name;
    int status;
    const char* file;  // in data/, for a resource that is found
  };
  const Case cases[] = {
      {"", quint16(1001), 0, "library-a.rtf"},
      {"RCDATA", QString("1001"), 0, "library-a.rtf"},
      {"TESTTYPE", QString("NAMED"), 0, "named.txt"},
      {"", quint16(1002), -1, nullptr},  // the program's German help is not in A
      {"ICON", quint16(1001), -1, nullptr},
      {"TESTTYPE", QString("folder"), -2, nullptr},
  };
  for (const Case& c : cases) {
    const ModuleResource r = moduleResource(QString::fromLatin1(c.type), c.name);
    EXPECT_EQ(r.status, c.status) << c.type;
    if (c.file) {
      EXPECT_EQ(r.bytes, fileBytes(kData + "/" + c.file)) << c.type;
    }
  }
}

TEST_F(ResourceModule, WhatCannotBeLoadedLeavesTheProgramsOwn) {
  QTemporaryDir dir;
  const QString notResources = dir.filePath("plain.rcc");
  QFile f(notResources);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no resource file");
  f.close();
  for (const QString& file : {dir.filePath("missing.rcc"), notResources, QString()}) {
    EXPECT_EQ(loadResourceLibrary(file), 0u) << file.toStdString();
    EXPECT_EQ(setResourceModule(file), programResourceModule()) << file.toStdString();
    EXPECT_EQ(help(), m_ownHelp);
  }
  // A number is taken as it is; one that is no module of ours has nothing.
  const quintptr stranger = 0x7e57;
  EXPECT_EQ(setResourceModule(stranger), stranger);
  EXPECT_EQ(moduleResource(QString(), quint16(1001)).status, -1);
}

// 256 slots in turn: the 257th load frees the library of the first slot, and
// no other.
TEST_F(ResourceModule, TheRingHolds256Libraries) {
  const quintptr first = loadResourceLibrary(kLibraryA);
  ASSERT_NE(first, 0u);
  std::vector<quintptr> others;
  for (int i = 2; i <= 256; ++i) others.push_back(loadResourceLibrary(kLibraryB));
  auto helpOf = [](quintptr m) {
    setResourceModule(m);
    return help();
  };
  const QByteArray a = fileBytes(kData + "/library-a.rtf");
  const QByteArray b = fileBytes(kData + "/library-b.rtf");
  EXPECT_EQ(helpOf(first), a) << "256 libraries are loaded at once";
  for (const quintptr m : others) ASSERT_EQ(helpOf(m), b);

  const quintptr wrapped = loadResourceLibrary(kLibraryB);
  EXPECT_EQ(helpOf(wrapped), b);
  EXPECT_EQ(moduleResource(QString(), quint16(1001)).status, 0);
  setResourceModule(first);
  EXPECT_EQ(moduleResource(QString(), quint16(1001)).status, -1) << "the first slot was freed";
  EXPECT_EQ(helpOf(others.front()), b);
  EXPECT_EQ(helpOf(others.back()), b);

  // Freeing all leaves the current module set, with nothing in it.
  setResourceModule(wrapped);
  freeResourceLibraries();
  EXPECT_EQ(getResourceModule(), wrapped);
  EXPECT_EQ(moduleResource(QString(), quint16(1001)).status, -1);
  EXPECT_EQ(helpOf(others.front()), QByteArray());
  resetResourceModule();
  EXPECT_EQ(help(), m_ownHelp);
}
