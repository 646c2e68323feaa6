#include "logbook/run.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "app/status.h"
#include "common/appstate.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "logbook/backup.h"
#include "logbook/codepage.h"
#include "logbook/inputs.h"
#include "logbook/output.h"
#include "logbook/routes.h"
#include "logbook/selection.h"
#include "logbook/sqlitedb.h"
#include "logbook/writeback.h"

namespace kovrin {

namespace {

int g_busyTimeoutMs = 5000;
RunTimes g_times;

const QString kCrLf = QStringLiteral("\r\n");

QString joinPath(const QString& dir, const QString& name) {
  return dir + QDir::separator() + name;
}

QString errorTitle() {
  return QStringLiteral("Kovrin - ") + T("msgerror");
}
QString warnTitle() {
  return QStringLiteral("Kovrin - ") + T("msgwarn");
}

void setResults(const QString& text) {
  if (auto* l = kit::control<QLabel>("mForm", "tbres")) l->setText(text);
}
void appendResults(const QString& text) {
  if (auto* l = kit::control<QLabel>("mForm", "tbres")) l->setText(l->text() + text);
}
void enableButton(const char* name) {
  if (auto* b = kit::control<QPushButton>("mForm", name)) b->setEnabled(true);
}

// The loop's meter: a repaint only when the shown value or colour changes,
// which is what a call per QSO would show.
class LoopMeter {
 public:
  void set(double n, double t) {
    const double q = n / t;
    const int p = int(q * 100);
    const int k = int(q * 255);
    if (p == m_p && k == m_k) return;
    m_p = p;
    m_k = k;
    UPDPBAR(n, t);
  }

 private:
  int m_p = -1;
  int m_k = -1;
};

// The sorted copy must reach the output path by a rename, which works only
// within one file system.
bool sameFileSystem(const QString& dirA, const QString& dirB) {
#ifdef Q_OS_WIN
  const QStorageInfo a(dirA);
  const QStorageInfo b(dirB);
  return a.isValid() && b.isValid() && a.rootPath() == b.rootPath();
#else
  // The device number answers this even where the mount table is not the
  // process's own (a chroot, a container).
  struct stat sa, sb;
  return ::stat(QFile::encodeName(dirA).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(dirB).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
#endif
}

// Where the sorted copy is written: "tmp.dbf" in the working folder, or, when
// that lies on another file system than the output table, a new file next to
// the output table.
QString sortedCopyPath(const QString& appDir, const QString& outFile) {
  const QString outDir = QFileInfo(outFile).absolutePath();
  if (sameFileSystem(appDir, outDir)) return joinPath(appDir, QStringLiteral("tmp.dbf"));
  QTemporaryFile t(outDir + QStringLiteral("/kovrin_sort_XXXXXX.dbf"));
  t.setAutoRemove(false);
  if (!t.open()) return {};
  const QString name = t.fileName();
  t.close();
  return name;
}

QString sortFailedText() {
  if (lang()._GetLang() == QLatin1String("DE"))
    return QStringLiteral(
        "Die Ausgabe-Datenbank konnte nicht durch ihre sortierte Kopie ersetzt werden!\r\n\r\n"
        "Sie enth\u00e4lt alle Datens\u00e4tze, aber unsortiert.");
  return QStringLiteral(
      "The Output-Database could not be replaced by its sorted copy!\r\n\r\n"
      "It holds all records, but unsorted.");
}

// An order into the index file, or in memory when that file cannot be written.
template <class Key>
bool buildIndex(dbf::Table& t, const QString& indexFile, std::string_view tag, const Key& key) {
  return t.createIndex(fsPath(indexFile), tag, key) || t.createIndex({}, tag, key);
}

// Cleans the routes of the open output table, sorts it by route and callsign
// into a copy and puts the copy in its place. The copy is complete and closed
// before it replaces the table by a rename; when anything fails the table
// stays as it is (cleaned, unsorted) and false comes back. Closes the table
// and deletes the index file in every case.
bool cleanAndSort(dbf::Table& qsl, const QString& outFile, const QString& appDir,
                  const QString& indexFile) {
  const int routePos = outcol::QslVia + 1;
  const int callPos = outcol::Callsign + 1;
  const std::uint32_t n = qsl.recCount();
  for (std::uint32_t r = 1; r <= n; ++r) {
    qsl.goTo(r);
    const std::string field = qsl.fieldGet(routePos);
    if (trimBoth(field).empty()) continue;
    std::string cleaned = cleanRoute(field);
    cleaned.resize(field.size(), ' ');
    if (cleaned != field) qsl.fieldPut(routePos, cleaned);
  }

  const dbf::KeyFunction key = [routePos, callPos](const dbf::Record& rec) {
    return sortKey(rec.field(routePos), rec.field(callPos));
  };
  bool ok = buildIndex(qsl, indexFile, "qslsort", key);
  const QString copy = ok ? sortedCopyPath(appDir, outFile) : QString();
  ok = ok && !copy.isEmpty() && qsl.copyTo(fsPath(copy));
  ok = qsl.close() && ok;
  QFile::remove(indexFile);
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(fsPath(copy), fsPath(outFile), ec);
    ok = !ec;
  }
  if (!ok && !copy.isEmpty()) QFile::remove(copy);
  return ok;
}

// Writes one output record's fields into the current record of the table.
void putRecord(dbf::Table& qsl, const OutputRecord& rec) {
  for (int i = 0; i < int(kOutputFields.size()); ++i) {
    const std::string_view f = rec.field(i);
    if (kOutputFields[size_t(i)].type == 'N' && f.find('*') != std::string_view::npos) {
      // Too wide for its field: the library stores asterisks for it.
      qsl.putNumber(i + 1, 1e300);
    } else {
      qsl.fieldPut(i + 1, f);
    }
  }
}

}  // namespace

void setRunBusyTimeout(int ms) {
  g_busyTimeoutMs = ms;
}
RunTimes lastRunTimes() {
  return g_times;
}

bool PROCMGR() {
  // The MySQL run comes with the MySQL logbook access.
  if (app().USEMYSQL) return false;
  return PROCSQLITEMGR();
}

bool PROCSQLITEMGR() {
  AppState& a = app();
  if (!CHECKDATERANGE()) return false;
  RunTimes times;
  QElapsedTimer phase;
  phase.start();

  const QString backupDir = joinPath(a.APPDIR, QStringLiteral("Backup"));
  QDir().mkpath(backupDir);
  backupFile(backupDir, a.SQLFILE, 7, QStringLiteral(".SQLite"));
  backupFile(backupDir, a.DBFOFILE, 4, QStringLiteral(".dbf"));
  backupFile(backupDir, a.CSVOFILE, 4, QStringLiteral(".csv"));

  times.backupSeconds = phase.restart() / 1000.0;
  QElapsedTimer clock;
  clock.start();

  if (auto* cb = kit::control<QCheckBox>("mForm", "cblotw")) a.INCLOTW = cb->isChecked();
  if (auto* cb = kit::control<QCheckBox>("mForm", "cbeqsl")) a.INCEQSL = cb->isChecked();
  const int version = a.SQLVERS == 1 ? 1 : 2;
  const Selection sel =
      buildSelection({version, false, a.SFROMDATE.toStdString(), a.STODATE.toStdString(),
                      cp437::fromQString(a.MSQLOPCALL), a.INCLOTW, a.INCEQSL});
  setResults(QString());
  SHOWPBAR();

  // The selection, read whole; the database stays open for the write-backs.
  std::string openError;
  std::unique_ptr<sqlite::Db> db =
      sqlite::Db::open(a.SQLFILE, sqlite::Db::Mode::ReadWrite, &openError);
  QsoList rows(qsocol::count(version));
  SqliteReadResult read;
  if (db) {
    db->setBusyTimeout(g_busyTimeoutMs);
    read = readSelection(*db, sel, rows);
  } else {
    read.status = SqliteReadResult::Unreadable;
    read.error = openError;
  }
  if (read.status != SqliteReadResult::Ok || rows.columns() != qsocol::count(version)) {
    db.reset();
    if (read.status == SqliteReadResult::Unreadable) {
      // Deleted, locked or damaged since its check: say what SQLite says.
      kit::msgStop(T("errsqlchk") + kCrLf + kCrLf + QStringLiteral("SQLite-Error: ") +
                       QString::fromUtf8(read.error.c_str()),
                   errorTitle());
    } else {
      kit::msgStop(T("errsqlrec"), errorTitle());
    }
    CLOSEPBAR();
    return false;
  }
  UPDPBAR(40, 100);
  times.readSeconds = phase.restart() / 1000.0;

  const size_t n = rows.size();
  const QString source = a.SQLFILE;
  const QString ver = version == 1 ? QStringLiteral(" (v1): ") : QStringLiteral(" (v2): ");
  setResults(T("tbresval") + kCrLf + source + ver + QString::number(n) + T("tbresexp") + kCrLf);

  // The output table and the CSV file, written afresh.
  if (!createOutputTable(a.DBFOFILE)) {
    db.reset();
    kit::msgStop(T("erroutchk"), errorTitle());
    CLOSEPBAR();
    return false;
  }
  std::unique_ptr<CsvFile> csv = CsvFile::create(a.CSVOFILE);
  if (!csv) kit::msgExclamation(T("erroutcsv"), warnTitle());

  const QString indexFile = joinPath(a.APPDIR, QStringLiteral("kovrin.ntx"));
  auto endEarly = [&](const char* key) {
    db.reset();
    if (csv) csv->close();
    dbf::area(2).close();
    dbf::area(1).close();
    QFile::remove(indexFile);
    kit::msgStop(T(key), errorTitle());
    CLOSEPBAR();
    dbf::select(1);
    return false;
  };

  // The manager table, indexed once for the whole run.
  dbf::select(2);
  if (!dbf::use(fsPath(a.MGRFILE), "mgr", dbf::Share::Shared)) return endEarly("errmgrchk");
  dbf::Table& mgr = dbf::area(2);
  {
    const dbf::Date d = mgr.lastUpdate();
    appendResults(a.MGRFILE + QStringLiteral(": ") + QString::number(mgr.recCount()) +
                  T("tbreslupd") + formatDate(QDate(d.year, d.month, d.day)) + QStringLiteral(".") +
                  kCrLf);
  }
  const int rufPos = mgr.fieldPos("RUFZEICHEN");
  const int managerPos = mgr.fieldPos("MANAGER");
  if (!rufPos || !managerPos || !buildIndex(mgr, indexFile, "mgr", std::string_view("RUFZEICHEN")))
    return endEarly("errmgrchk");
  mgr.goTop();
  UPDPBAR(80, 100);

  dbf::select(1);
  if (!dbf::use(fsPath(a.DBFOFILE), "qsl", dbf::Share::Exclusive)) return endEarly("erroutchk");
  dbf::Table& qsl = dbf::area(1);

  if (csv) csv->buffer() += csvHeader();
  UPDPBAR(100, 100);
  times.indexSeconds = phase.restart() / 1000.0;

  WriteBackCounters counters;
  auto writeBack = std::make_unique<SqliteWriteBack>(*db);
  LoopMeter meter;
  OutputRecord rec;
  std::string lineBuffer;
  const int idCol = qsocol::qsoId(version);
  for (size_t i = 0; i < n; ++i) {
    meter.set(double(i + 2), double(n + 1));
    const LogbookQso q = rows[i];
    qsl.append();
    const std::string_view call = q[qsocol::Callsign];
    std::optional<std::string> manager;
    if (mgr.seek(call)) manager = mgr.fieldGet(managerPos);
    const SettledRoute s = settleRoute(
        call, call.substr(0, size_t(kOutputFields[outcol::Callsign].width)), q[qsocol::QslVia],
        manager ? std::optional<std::string_view>(*manager) : std::nullopt);
    if (needsWriteBack(s)) writeBack->write(writeBackValue(s.route), q[idCol], s.kind, counters);
    std::string& line = csv ? csv->buffer() : lineBuffer;
    buildOutput(q, version, s.route, rec, line);
    putRecord(qsl, rec);
    if (csv)
      csv->maybeFlush();
    else
      lineBuffer.clear();
  }
  times.commitSeconds = std::chrono::duration<double>(writeBack->commitTime()).count();
  times.writeBackSeconds = std::chrono::duration<double>(writeBack->writeTime()).count();

  // Its statements first: a connection with statements left only closes
  // when they go, and the logbook must be free from here on.
  writeBack.reset();
  db.reset();
  if (csv) csv->close();
  dbf::area(2).close();
  CLOSEPBAR();

  dbf::select(1);
  const std::uint32_t outCount = qsl.recCount();
  times.loopSeconds = phase.restart() / 1000.0;
  const bool sorted = cleanAndSort(qsl, a.DBFOFILE, a.APPDIR, indexFile);
  times.sortSeconds = phase.restart() / 1000.0;

  const double seconds = double(clock.elapsed()) / 1000.0;
  const QString out = a.DBFOFILE + QStringLiteral(": ");
  appendResults(source + ver + QString::number(counters.changedRows) + T("tbresupdmgr") + kCrLf +
                source + ver + QString::number(counters.routesCleared) + T("tbresusemgr") + kCrLf +
                out + QString::number(counters.routesFilled) + T("tbresupdmgr") + kCrLf + out +
                QString::number(outCount) + T("tbresrecs") + kCrLf + T("tbrestime") +
                QString::number(seconds, 'f', 2) + QStringLiteral("s"));
  times.totalSeconds = seconds;
  g_times = times;

  if (!sorted) kit::msgExclamation(sortFailedText(), warnTitle());
  if (counters.failed > 0) {
    kit::msgExclamation(QString::number(counters.failed) + T("errsqlupd") + kCrLf + kCrLf +
                            QStringLiteral("SQLite-Error: ") +
                            QString::fromStdString(counters.lastError),
                        warnTitle());
  }
  enableButton("brun");
  enableButton("beout");
  return true;
}

}  // namespace kovrin
