/*
 * Runs a headless LibreOffice for the export tests and talks to it over UNO. The constructor picks
 * a pipe name tied to this process. start() writes a profile, launches soffice.bin under
 * coreutils' timeout, and retries resolving the pipe until the office answers. The read-back
 * methods then walk the desktop's components through the shared Uno state, and newSpreadsheet()
 * records each document it returns in Uno::seen. The destructor drops the UNO references, ends the
 * process, kills whatever else runs with this profile, and removes the pipe sockets named with
 * this process's id.
 */
#include "privateoffice.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace kovrin::test {

namespace {

// Copies the QString's 16-bit code units straight into the OUString with an explicit length, since
// both hold UTF-16 and no conversion is needed.
OUString ou(const QString& s) {
  return OUString(reinterpret_cast<const sal_Unicode*>(s.utf16()), sal_Int32(s.size()));
}
// The reverse of ou: copies getLength() code units out of the OUString buffer.
QString qs(const OUString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getStr()), s.getLength());
}

// Hard life limit in seconds, passed to timeout together with -s KILL, so the office receives
// SIGKILL once this runs out.
constexpr int kOfficeLifeSeconds = 110;
// The binary that start() launches and that settings() names, so the export under test starts the
// same program.
const QString kOfficeBin = QStringLiteral(KOVRIN_OFFICE_PROGRAM_DIR "/soffice.bin");

}  // namespace

// Declared only by name in the header, so the UNO types stay in this file. remote is the office's
// component context reached over the pipe, desktop is created from it, and seen holds every
// document newSpreadsheet() has already handed out.
struct PrivateOffice::Uno {
  Reference<css::uno::XComponentContext> remote;
  Reference<css::frame::XDesktop2> desktop;
  std::vector<Reference<css::uno::XInterface>> seen;

  // Enumerates every component the desktop has open and keeps only those that answer to
  // XSpreadsheetDocument; UNO_QUERY yields an empty reference for the rest, which is() filters
  // out. Needs a successful start(), since desktop is used unchecked.
  std::vector<Reference<css::sheet::XSpreadsheetDocument>> spreadsheets() {
    std::vector<Reference<css::sheet::XSpreadsheetDocument>> out;
    Reference<css::container::XEnumeration> e = desktop->getComponents()->createEnumeration();
    while (e->hasMoreElements()) {
      Reference<css::sheet::XSpreadsheetDocument> d(e->nextElement(), UNO_QUERY);
      if (d.is()) out.push_back(d);
    }
    return out;
  }
};

// Joins the process id with a random number, so separate test processes, or two PrivateOffice
// objects in one process, never accept on the same pipe; the destructor's socket cleanup matches
// on the same id.
PrivateOffice::PrivateOffice() : m_uno(std::make_unique<Uno>()) {
  m_pipe = QStringLiteral("kovrin_test_%1_%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::global()->generate());
}

PrivateOffice::~PrivateOffice() {
  // Drops the remote references first, while the office process still runs.
  m_uno.reset();
  if (m_process.state() != QProcess::NotRunning) {
    m_process.terminate();  // timeout hands it on to the office
    // If nothing has ended 5 s after terminate, SIGKILL goes to the timeout process and the wait
    // is repeated.
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // A timeout process killed with SIGKILL cannot pass the signal on, so the office itself is found
  // and killed here by its profile argument.
  killStragglers();
  // A killed office leaves its pipes' socket files in /tmp (the office does
  // not look at TMPDIR for them); ours carry this process's id.
  const QString pid = QString::number(QCoreApplication::applicationPid());
  // Two patterns: the export's own pipes (kovrin_<pid>_…) and this class's (kovrin_test_<pid>_…).
  // QDir::System is needed because entryList skips sockets without it.
  QDir tmp(QStringLiteral("/tmp"));
  const QStringList pipes = {QStringLiteral("OSL_PIPE_*_kovrin_%1_*").arg(pid),
                             QStringLiteral("OSL_PIPE_*_kovrin_test_%1_*").arg(pid)};
  for (const QString& name : tmp.entryList(pipes, QDir::System)) tmp.remove(name);
}

// File URL of the profile folder. start(), settings() and killStragglers all build from this one
// string, so the export's office shares the profile and can be found by it.
static QString profileUrl(const QTemporaryDir& dir) {
  return QStringLiteral("file://") + dir.path() + QStringLiteral("/profile");
}

// Every failure returns false and leaves the reason in error(); after a true return, remote and
// desktop are set and the other methods can be used.
bool PrivateOffice::start(int timeoutMs) {
  if (!m_dir.isValid()) {
    m_error = "no temporary folder";
    return false;
  }
  if (!QFile::exists(kOfficeBin)) {
    m_error = kOfficeBin + " is missing";
    return false;
  }
  // New documents get three sheets, as some installations are set up, so
  // that the export's sheet removal shows.
  QDir().mkpath(m_dir.path() + "/profile/user");
  // The file must exist before the first launch, since the office reads it from the
  // UserInstallation profile. A negative write() result fails the start.
  QFile xcu(m_dir.path() + "/profile/user/registrymodifications.xcu");
  if (!xcu.open(QIODevice::WriteOnly) ||
      xcu.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                "<item oor:path=\"/org.openoffice.Office.Calc/Defaults/Sheet\">"
                "<prop oor:name=\"SheetCount\" oor:op=\"fuse\"><value>3</value></prop></item>\n"
                "</oor:items>\n") < 0) {
    m_error = "cannot write the profile";
    return false;
  }
  xcu.close();
  // Sends the office's output to the test's own stdout and stderr instead of buffering it in the
  // QProcess.
  m_process.setProcessChannelMode(QProcess::ForwardedChannels);
  // coreutils' timeout ends the office at the latest after the time limit,
  // even when this test process is gone, so a stuck office cannot outlive
  // the test.
  const QStringList args = {"-s",
                            "KILL",
                            QString::number(kOfficeLifeSeconds),
                            kOfficeBin,
                            "--headless",
                            "--invisible",
                            "--nologo",
                            "--nodefault",
                            "--norestore",
                            "--nolockcheck",
                            "-env:UserInstallation=" + profileUrl(m_dir),
                            QStringLiteral("--accept=pipe,name=%1;urp;").arg(m_pipe)};
  // m_process runs timeout, not soffice.bin directly. The exit codes read below are the ones
  // timeout passes on from the office.
  m_process.start("timeout", args);
  if (!m_process.waitForStarted(10000)) {
    m_error = "the office did not start: " + m_process.errorString();
    return false;
  }
  try {
    // Points the local UNO runtime at the installation's fundamentalrc before bootstrapping, so
    // the local side uses the same installation as the office.
    rtl::Bootstrap::set("URE_BOOTSTRAP",
                        "vnd.sun.star.pathname:" KOVRIN_OFFICE_PROGRAM_DIR "/fundamentalrc");
    // static: the local context is bootstrapped once per test process and reused by later
    // PrivateOffice objects.
    static Reference<css::uno::XComponentContext> local =
        cppu::defaultBootstrap_InitialComponentContext();
    Reference<css::bridge::XUnoUrlResolver> resolver = css::bridge::UnoUrlResolver::create(local);
    const OUString url =
        ou(QStringLiteral("uno:pipe,name=%1;urp;StarOffice.ComponentContext").arg(m_pipe));
    // Covers the whole loop, restarts included. With the default 90000 ms, the first failed
    // resolve after 90 s ends the start.
    QDeadlineTimer deadline(timeoutMs);
    int restarts = 0;
    for (;;) {
      try {
        // resolve throws NoConnectException until someone accepts on the pipe. UNO_QUERY_THROW
        // turns an answer that is not a component context into an exception, caught at the bottom.
        m_uno->remote.set(resolver->resolve(url), UNO_QUERY_THROW);
        break;
      } catch (const css::connection::NoConnectException&) {
        if (deadline.hasExpired()) {
          m_error = "the office did not answer in time";
          return false;
        }
        // A new profile makes the office end with 81 once it has set the
        // profile up, asking to be started again.
        if (m_process.waitForFinished(200)) {
          // Any other exit code, or a third 81, ends the start. For example, restarts becomes 1
          // and 2 on the first two 81s and 3 on the next one, which is above 2.
          if (m_process.exitCode() != 81 || ++restarts > 2) {
            m_error = QStringLiteral("the office ended with %1").arg(m_process.exitCode());
            return false;
          }
          // Relaunches with the same arguments and pipe name, so url stays valid. If this launch
          // fails, later waitForFinished calls return false and the loop runs on until the
          // deadline.
          m_process.start("timeout", args);
          m_process.waitForStarted(10000);
        }
      }
    }
    // The desktop is created in the office's context, so every document call below crosses the
    // pipe.
    m_uno->desktop = css::frame::Desktop::create(m_uno->remote);
    return true;
  } catch (const css::uno::Exception& e) {
    // Catches any other UNO error, from the bootstrap through Desktop::create.
    m_error = "UNO: " + qs(e.Message);
    return false;
  }
}

// The export is given the same binary and the same profile URL, so both launches use one user
// installation. The plugin path comes from the build, and the connect wait is set to 30 s.
CalcSettings PrivateOffice::settings() const {
  CalcSettings s;
  s.pluginFile = QStringLiteral(KOVRIN_CALC_PLUGIN);
  s.officeProgram = kOfficeBin;
  s.officeArgs = {"--headless", "--invisible", "-env:UserInstallation=" + profileUrl(m_dir)};
  s.connectTimeoutMs = 30000;
  return s;
}

// Counts afresh on each call by enumerating the desktop.
int PrivateOffice::spreadsheetCount() {
  return int(m_uno->spreadsheets().size());
}

// When several documents are new, the last one in enumeration order wins and the others stay
// unseen for later calls. With none, the result keeps sheets 0 and empty callbacks.
SheetDoc PrivateOffice::newSpreadsheet() {
  SheetDoc out;
  Reference<css::sheet::XSpreadsheetDocument> doc;
  for (const auto& d : m_uno->spreadsheets()) {
    bool known = false;
    // Reference comparison goes through the underlying XInterface, so a document found in a fresh
    // enumeration still matches its entry in seen.
    for (const auto& s : m_uno->seen) known = known || s == d;
    if (!known) doc = d;
  }
  if (!doc.is()) return out;
  m_uno->seen.push_back(doc);
  Reference<css::sheet::XSpreadsheets> sheets = doc->getSheets();
  Reference<css::container::XIndexAccess> index(sheets, UNO_QUERY_THROW);
  // Counts all sheets of the document, while the callbacks below read only sheet 0.
  out.sheets = index->getCount();
  Reference<css::sheet::XSpreadsheet> sheet(index->getByIndex(0), UNO_QUERY_THROW);
  // Each callback captures the sheet reference by value, so it outlives this function and asks the
  // office live on every call instead of reading a snapshot.
  out.cell = [sheet](int col, int row) {
    SheetCell c;
    Reference<css::table::XCell> cell = sheet->getCellByPosition(col, row);
    // Empty cells and any other content type keep the default Type::Empty.
    switch (cell->getType()) {
      case css::table::CellContentType_VALUE:
        c.type = SheetCell::Type::Value;
        break;
      case css::table::CellContentType_TEXT:
        c.type = SheetCell::Type::Text;
        break;
      case css::table::CellContentType_FORMULA:
        c.type = SheetCell::Type::Formula;
        break;
      default:
        break;
    }
    // Value, formula and string are read whatever the type, leaving the test to pick the field
    // that matters.
    c.value = cell->getValue();
    c.formula = qs(cell->getFormula());
    c.string = qs(Reference<css::text::XText>(cell, UNO_QUERY_THROW)->getString());
    Reference<css::beans::XPropertySet> p(cell, UNO_QUERY_THROW);
    sal_Int32 format = 0;
    // When the Any holds no number, >>= leaves format at 0, the same as SheetCell's default.
    p->getPropertyValue("NumberFormat") >>= format;
    c.numberFormat = format;
    p->getPropertyValue("CharWeight") >>= c.weight;
    OUString font;
    p->getPropertyValue("CharFontName") >>= font;
    c.font = qs(font);
    return c;
  };
  // Protects the sheet with an empty password.
  out.protect = [sheet] {
    Reference<css::util::XProtectable>(sheet, UNO_QUERY_THROW)->protect(OUString());
  };
  // Reads OptimalWidth from column col of sheet 0. on stays false if the property gives no bool.
  out.optimalWidth = [sheet](int col) {
    Reference<css::table::XColumnRowRange> cr(sheet, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> cols(cr->getColumns(), UNO_QUERY_THROW);
    bool on = false;
    Reference<css::beans::XPropertySet>(cols->getByIndex(col), UNO_QUERY_THROW)
        ->getPropertyValue("OptimalWidth") >>= on;
    return on;
  };
  return out;
}

// Returns at once when start() never created a desktop. It collects the documents first and closes
// them afterwards, so the enumeration is not walked while it changes; one document's close error
// is swallowed so the rest still close.
void PrivateOffice::closeAll() {
  if (!m_uno->desktop.is()) return;
  Reference<css::container::XEnumeration> e = m_uno->desktop->getComponents()->createEnumeration();
  std::vector<Reference<css::util::XCloseable>> docs;
  while (e->hasMoreElements()) {
    Reference<css::util::XCloseable> d(e->nextElement(), UNO_QUERY);
    if (d.is()) docs.push_back(d);
  }
  for (auto& d : docs) {
    try {
      d->close(true);
    } catch (const css::uno::Exception&) {
    }
  }
}

// Opens a hidden, empty Calc document through the desktop, reads its sheet count, and closes it
// before returning, so the count reflects the profile start() wrote.
int PrivateOffice::newDocumentSheets() {
  Reference<css::frame::XComponentLoader> loader(m_uno->desktop, UNO_QUERY_THROW);
  Sequence<css::beans::PropertyValue> load(1);
  load.getArray()[0].Name = "Hidden";
  load.getArray()[0].Value <<= true;
  Reference<css::sheet::XSpreadsheetDocument> doc(
      loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, load), UNO_QUERY_THROW);
  const int n =
      Reference<css::container::XIndexAccess>(doc->getSheets(), UNO_QUERY_THROW)->getCount();
  Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
  return n;
}

// Times only the writing loop, not the load or the close. For example, 100 × 10 makes 1000 cells,
// each with its own getCellByPosition, query and setString across the pipe; nanoseconds are turned
// into seconds.
double PrivateOffice::cellByCellSeconds(int rows, int cols) {
  Reference<css::frame::XComponentLoader> loader(m_uno->desktop, UNO_QUERY_THROW);
  Sequence<css::beans::PropertyValue> load(1);
  load.getArray()[0].Name = "Hidden";
  load.getArray()[0].Value <<= true;
  Reference<css::sheet::XSpreadsheetDocument> doc(
      loader->loadComponentFromURL("private:factory/scalc", "_blank", 0, load), UNO_QUERY_THROW);
  Reference<css::container::XIndexAccess> index(doc->getSheets(), UNO_QUERY_THROW);
  Reference<css::sheet::XSpreadsheet> sheet(index->getByIndex(0), UNO_QUERY_THROW);
  QElapsedTimer clock;
  clock.start();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      Reference<css::text::XText>(sheet->getCellByPosition(c, r), UNO_QUERY_THROW)
          ->setString("cell");
    }
  }
  const double s = double(clock.nsecsElapsed()) / 1e9;
  Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
  return s;
}

// soffice processes started with this profile (the export starts one that
// hands over to ours; should it not end, it goes here), found by their id.
void PrivateOffice::killStragglers() {
  // Scans /proc for processes whose command line holds this exact profile argument. cmdline
  // separates arguments with NUL bytes, and contains() matches the argument bytes wherever they
  // appear.
  const QByteArray mark = (QStringLiteral("-env:UserInstallation=") + profileUrl(m_dir)).toUtf8();
  const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& p : pids) {
    bool ok = false;
    const qint64 pid = p.toLongLong(&ok);
    // Entries of /proc that are not numbers are not processes, and this process itself is skipped.
    if (!ok || pid == QCoreApplication::applicationPid()) continue;
    QFile f("/proc/" + p + "/cmdline");
    // Processes that have ended, or whose cmdline cannot be read, are passed over.
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray cmd = f.readAll();
    // SIGKILL with no wait; kill() in the header relies on this to end the office at once.
    if (cmd.contains(mark)) ::kill(pid_t(pid), SIGKILL);
  }
}

}  // namespace kovrin::test
