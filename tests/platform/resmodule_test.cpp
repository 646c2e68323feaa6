#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/resmodule.h"

using namespace kovrin;

// The sanitizers map far more than an address-space limit leaves.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define KOVRIN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KOVRIN_SANITIZED 1
#endif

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

// Files that begin like a resource file but whose structure does not fit
// their size are refused as files that cannot be loaded: nothing of them is
// read, the module in force stays, and the program's own help is still there.
// Read in place, each of them crashed the next lookup.
TEST_F(ResourceModule, AFileWhoseStructureDoesNotFitItsSizeIsRefused) {
  QTemporaryDir dir;
  const QByteArray good = fileBytes(kLibraryA);
  ASSERT_TRUE(good.startsWith("qres"));
  auto be32 = [](quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
  };
  auto header = [&](quint32 version, quint32 tree, quint32 data, quint32 names) {
    return QByteArray("qres") + be32(version) + be32(tree) + be32(data) + be32(names);
  };
  auto withWord = [&](QByteArray b, qsizetype at, quint32 v) {
    b.replace(at, 4, be32(v));
    return b;
  };
  std::vector<std::pair<std::string, QByteArray>> bad;
  for (int n = 8; n < 20; ++n)
    bad.emplace_back("short" + std::to_string(n), header(1, 20, 20, 20).left(n));
  bad.emplace_back("farOffsets", header(1, 0x7ffffff0, 0x7ffffff0, 0x7ffffff0));
  bad.emplace_back("farOffsetsPadded",
                   header(2, 0x40000000, 0x40000000, 0x40000000) + QByteArray(4096, '\0'));
  const quint32 tree = qFromBigEndian<quint32>(good.constData() + 8);
  bad.emplace_back("farData", withWord(good, 12, 0x7ffffff0));
  bad.emplace_back("farNames", withWord(good, 16, 0x7ffffff0));
  bad.emplace_back("treeAtTheEnd", withWord(good, 8, quint32(good.size() - 4)));
  // The root folder's children past the tree, and a root that holds itself.
  bad.emplace_back("childrenPastTheTree", withWord(good, qsizetype(tree) + 10, 0x10000));
  bad.emplace_back("rootHoldsItself",
                   withWord(withWord(good, qsizetype(tree) + 10, 0), qsizetype(tree) + 6, 1));
  // Every cut of a good file loses part of its tree, which comes last.
  for (qsizetype n = 20; n < good.size(); n += 7)
    bad.emplace_back("cut" + std::to_string(n), good.left(n));

  const QByteArray helpA = fileBytes(kData + "/library-a.rtf");
  int number = 0;
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    // A fresh ring each time: the refused loads take slots too.
    freeResourceLibraries();
    const quintptr a = loadResourceLibrary(kLibraryA);
    ASSERT_NE(a, 0u);
    const QString file = dir.filePath(QString::number(++number) + ".rcc");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_EQ(loadResourceLibrary(file), 0u);
    EXPECT_EQ(getResourceModule(), programResourceModule());
    ASSERT_EQ(help(), m_ownHelp);
    EXPECT_EQ(moduleResource(QString(), quint16(1003)).status, -1);
    // With a library current, it stays current and as it was.
    setResourceModule(a);
    EXPECT_EQ(loadResourceLibrary(file), 0u);
    EXPECT_EQ(getResourceModule(), a);
    ASSERT_EQ(help(), helpA);
    setResourceModule(programResourceModule());
  }
  // The good file itself loads.
  const QString file = dir.filePath("good.rcc");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(good);
  f.close();
  EXPECT_NE(setResourceModule(file), programResourceModule());
  EXPECT_EQ(help(), helpA);
}

// Good files with bytes of their header and tree changed at random: each is
// refused or loads, and every lookup in it ends.
TEST_F(ResourceModule, ChangedBytesNeverCrashALookup) {
  QTemporaryDir dir;
  const QByteArray good = fileBytes(kLibraryA);
  const quint32 tree = qFromBigEndian<quint32>(good.constData() + 8);
  ASSERT_LT(tree, quint32(good.size()));
  quint64 state = 0x9e3779b97f4a7c15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int loaded = 0;
  for (int i = 0; i < 3000; ++i) {
    QByteArray bytes = good;
    for (int k = 0, n = int(next() % 4) + 1; k < n; ++k) {
      // Mostly the tree and the header, where the offsets are.
      const qsizetype at =
          next() % 4 ? qsizetype(tree + next() % (good.size() - tree)) : qsizetype(next() % 24);
      bytes[at] = char(next() % 3 ? next() : (next() % 2 ? 0xff : 0));
    }
    const QString file = dir.filePath(QString::number(i) + ".rcc");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (setResourceModule(file) == programResourceModule()) continue;
    ++loaded;
    (void)moduleResource(QString(), quint16(1001));
    (void)moduleResource("TESTTYPE", QString("NAMED"));
    (void)moduleResource("TESTTYPE", QString("folder"));
    resetResourceModule();
    ASSERT_EQ(help(), m_ownHelp);
    QFile::remove(file);
  }
  EXPECT_GT(loaded, 0);
}

#if !defined(_WIN32)
// A named pipe of the library's name is no resource file, and waits for no writer.
TEST_F(ResourceModule, ANamedPipeIsNoResourceFile) {
  QTemporaryDir dir;
  const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.rcc"));
  ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
  EXPECT_EQ(loadResourceLibrary(QFile::decodeName(fifo)), 0u);
  EXPECT_EQ(help(), m_ownHelp);
}
#endif

// Resources come from the current module only: with the program's own
// module current, what only a loaded library holds is not found, and a
// library finds neither the program's resources nor another library's.
TEST_F(ResourceModule, OnlyTheCurrentModulesResourcesAreFound) {
  const ResourceName onlyInA = QString("NAMED");
  EXPECT_EQ(moduleResource("TESTTYPE", onlyInA).status, -1);
  const quintptr a = loadResourceLibrary(kLibraryA);
  const quintptr b = loadResourceLibrary(kLibraryB);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(moduleResource("TESTTYPE", onlyInA).status, -1) << "the program's own module";
  EXPECT_EQ(moduleResource(QString(), quint16(1002)).status, 0);
  setResourceModule(b);
  EXPECT_EQ(moduleResource("TESTTYPE", onlyInA).status, -1) << "library B";
  EXPECT_EQ(moduleResource(QString(), quint16(1002)).status, -1) << "the program's German help";
  setResourceModule(a);
  EXPECT_EQ(moduleResource("TESTTYPE", onlyInA).bytes, fileBytes(kData + "/named.txt"));
}

// Loads of the same file share one copy of it: 200 loads of a file of 4 MB
// cost little more than one.
TEST_F(ResourceModule, LoadsOfOneFileShareItsBytes) {
  QTemporaryDir dir;
  const QByteArray good = fileBytes(kLibraryA);
  // The file padded after its tree, which Qt never reads.
  const QString file = dir.filePath("big.rcc");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(good + QByteArray(4 << 20, '\0'));
  f.close();
  auto residentKb = [] {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return qint64(-1);
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
    return qint64(-1);
  };
  const qint64 before = residentKb();
  ASSERT_GT(before, 0);
  std::vector<quintptr> loaded;
  for (int i = 0; i < 200; ++i) loaded.push_back(loadResourceLibrary(file));
  const qint64 grown = residentKb() - before;
  EXPECT_LT(grown, 40 * 1024) << "kB more for 200 loads of 4 MB";
  for (const quintptr m : {loaded.front(), loaded.back()}) {
    setResourceModule(m);
    EXPECT_EQ(help(), fileBytes(kData + "/library-a.rtf"));
  }
  // Freed and loaded again, it is read again.
  freeResourceLibraries();
  const quintptr again = setResourceModule(file);
  EXPECT_EQ(help(), fileBytes(kData + "/library-a.rtf"));
  EXPECT_NE(again, loaded.back());
}

#if !defined(_WIN32)
namespace {

QByteArray bigEndian(quint64 v, int n) {
  QByteArray b(n, '\0');
  for (int i = n - 1; i >= 0; --i, v >>= 8) b[i] = char(v & 0xff);
  return b;
}
QByteArray littleEndian(quint64 v, int n) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i, v >>= 8) b[i] = char(v & 0xff);
  return b;
}

// A version-3 resource file, as rcc writes them, with one entry RCDATA/1001
// of the given flags and stored bytes.
QByteArray oneEntryLibrary(quint16 flags, const QByteArray& stored) {
  const QByteArray data = bigEndian(quint64(stored.size()), 4) + stored;
  QByteArray names;
  auto name = [&names](const QString& n) {
    const quint64 at = quint64(names.size());
    names += bigEndian(quint64(n.size()), 2) + bigEndian(qt_hash(n), 4);
    for (const QChar c : n) names += bigEndian(c.unicode(), 2);
    return at;
  };
  const quint64 folder = name("RCDATA"), entry = name("1001");
  auto directory = [](quint64 name, quint64 first) {
    return bigEndian(name, 4) + bigEndian(0x02, 2) + bigEndian(1, 4) + bigEndian(first, 4) +
           bigEndian(0, 8);
  };
  const QByteArray tree = directory(folder, 1) + directory(folder, 2) + bigEndian(entry, 4) +
                          bigEndian(flags, 2) + bigEndian(0, 2) + bigEndian(QLocale::C, 2) +
                          bigEndian(0, 4) + bigEndian(0, 8);
  const quint64 dataAt = 24, namesAt = dataAt + quint64(data.size()),
                treeAt = namesAt + quint64(names.size());
  return QByteArray("qres") + bigEndian(3, 4) + bigEndian(treeAt, 4) + bigEndian(dataAt, 4) +
         bigEndian(namesAt, 4) + bigEndian(0, 4) + data + names + tree;
}

constexpr quint16 kZlib = 0x01, kZstd = 0x04;

// A zlib entry: the size it claims, then the stream.
QByteArray zlibEntry(quint64 claim, const QByteArray& content) {
  return bigEndian(claim, 4) + qCompress(content).mid(4);
}

// A zstd frame whose header claims the given content size (none: the header
// says no size), its content in raw blocks, or runs of one byte.
QByteArray zstdFrame(std::optional<quint64> claim, const QByteArray& raw, qint64 run = 0) {
  // Eight bytes of size and one segment; without a size, a window of 128 KiB.
  QByteArray f = littleEndian(0xFD2FB528, 4);
  f += claim ? char(0xE0) + littleEndian(*claim, 8) : QByteArray("\x00\x38", 2);
  auto block = [&f](int type, quint64 size, bool last) {
    f += littleEndian(size << 3 | quint64(type) << 1 | (last ? 1 : 0), 3);
  };
  if (run == 0) {
    block(0, quint64(raw.size()), true);
    f += raw;
  }
  for (qint64 left = run; left > 0;) {
    const qint64 n = std::min<qint64>(left, 128 << 10);
    left -= n;
    block(1, quint64(n), left == 0);
    f += 'x';
  }
  return f;
}

#if !defined(KOVRIN_SANITIZED)
// What the process maps now, in bytes.
quint64 mappedBytes() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmSize:"))
      return quint64(line.mid(7).trimmed().split(' ').front().toLongLong()) << 10;
  return 0;
}
#endif

}  // namespace

// A compressed entry claims its unpacked size, in its zlib size prefix or its
// zstd frame header, and Qt reserves that much before it unpacks a byte. What
// claims more than a resource may hold is refused as unreadable (-3, no file
// written) before Qt reserves anything; with 512 MB more to map than the
// process has, a claim of 4 GB aborted the write, and one of 2^40 aborted it
// with any memory.
TEST(ResourceClaims, AnEntryThatClaimsTooMuchIsUnreadableNeverAnAbort) {
  const QByteArray hello("hello, resources");
  const qint64 limit = kLargestUnpackedResource;
  struct Case {
    const char* what;
    quint16 flags;
    QByteArray stored;
    qint64 status;  // RCDATATOFILE's result: the size written, or the failure
  };
  const Case cases[] = {
      {"zlib", kZlib, zlibEntry(quint64(hello.size()), hello), hello.size()},
      {"zstd", kZstd, zstdFrame(quint64(hello.size()), hello), hello.size()},
      {"zstdAsLargeAsAllowed", kZstd, zstdFrame(quint64(limit), {}, limit), limit},
      {"zlibClaims4GB", kZlib, zlibEntry(0xFFFFFFF0u, hello), -3},
      {"zlibClaimsOneMore", kZlib, zlibEntry(quint64(limit) + 1, hello), -3},
      {"zstdClaims2^40", kZstd, zstdFrame(1ull << 40, hello), -3},
      {"zstdClaims2^62", kZstd, zstdFrame(1ull << 62, hello), -3},
      {"zstdHoldsOneMore", kZstd, zstdFrame(quint64(limit) + 1, {}, limit + 1), -3},
      // Qt unpacks into a buffer of the claimed size: no claim, no unpacking.
      {"zstdClaimsNothing", kZstd, zstdFrame(std::nullopt, hello), -3},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = dir.filePath(QString::fromLatin1(c.what) + ".rcc");
    const QString out = dir.filePath(QString::fromLatin1(c.what) + ".out");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(oneEntryLibrary(c.flags, c.stored));
    f.close();
    // In a child, with little memory to spare; what escapes ends it as it
    // ends the program, with an abort.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      [&]() noexcept {
#if !defined(KOVRIN_SANITIZED)
        const rlim_t room = rlim_t(mappedBytes() + (512ull << 20));
        const rlimit lim{room, room};
        if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
#endif
        if (setResourceModule(file) == programResourceModule()) _exit(2);
        const int written = RCDATATOFILE(1001, out);
        if (written != c.status) std::fprintf(stderr, "RCDATATOFILE gave %d\n", written);
        _exit(written == c.status ? 0 : 1);
      }();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool signalled = WIFSIGNALED(status);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    EXPECT_FALSE(signalled) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(code, 0) << "1: another result, 2: not loaded, 3: no limit";
    if (c.status < 0) {
      EXPECT_FALSE(QFile::exists(out));
    } else if (c.status == hello.size()) {
      EXPECT_EQ(fileBytes(out), hello);
    } else {
      EXPECT_EQ(fileBytes(out), QByteArray(c.status, 'x'));
    }
    QFile::remove(out);
  }
}
#endif
