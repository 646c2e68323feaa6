/*
 * Builds the test inputs on disk: Log4OM-style SQLite logbooks in two schemas, dBase manager
 * tables, and in-memory QSO sets for the rule tests and the benchmark. makeLogbook writes
 * FixtureQso rows into either schema. dumpLog and routesOf read a logbook back, so a test can
 * compare it before and after a run. ruleQsos and ruleManagers belong together: the table made
 * from ruleManagers has PA3NNN as its 12th record, which flagDeletedManagerEntry then marks
 * deleted.
 */
#include "fixtures.h"

#include <sqlite3.h>

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "dbf/dbf.h"
#include "logbook/sqlitedb.h"

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kovrin::test {

namespace {

// Closes the connection on every return after a successful open; SQLite rolls back a transaction
// still open at that point, so a failed build commits nothing.
struct Closer {
  sqlite3* db;
  ~Closer() { sqlite3_close(db); }
};

bool exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// NULL for nullopt lets routesOf and dumpLog tell a missing route from an empty one;
// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time.
void bindOpt(sqlite3_stmt* st, int i, const std::optional<std::string>& v) {
  if (v)
    sqlite3_bind_text(st, i, v->data(), int(v->size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(st, i);
}
void bind(sqlite3_stmt* st, int i, const std::string& v) {
  sqlite3_bind_text(st, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Example: one("LOTW", true, false) gives {"CT":"LOTW","S":"Yes","R":"No","SV":null,"RV":null};
// QSL and ELOG are always neither sent nor received, and the entries keep the order QSL, ELOG,
// LOTW, EQSL.
std::string confirmationsJson(bool lotwSent, bool lotwRcvd, bool eqslSent, bool eqslRcvd) {
  auto yn = [](bool b) { return b ? "Yes" : "No"; };
  auto one = [&](const char* ct, bool s, bool r) {
    return std::string(R"({"CT":")") + ct + R"(","S":")" + yn(s) + R"(","R":")" + yn(r) +
           R"(","SV":null,"RV":null})";
  };
  return "[" + one("QSL", false, false) + "," + one("ELOG", false, false) + "," +
         one("LOTW", lotwSent, lotwRcvd) + "," + one("EQSL", eqslSent, eqslRcvd) + "]";
}

bool makeLogbook(const QString& path, int version, const std::vector<FixtureQso>& qsos) {
  // An existing file would make CREATE TABLE fail, so it is removed first.
  QFile::remove(path);
  sqlite3* db = nullptr;
  const QByteArray p = path.toUtf8();
  if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here, before
    // Closer exists.
    sqlite3_close(db);
    return false;
  }
  Closer closer{db};
  bool ok = exec(db, "BEGIN");
  // Version 1 keeps date and time in separate columns and a numeric qsoid; version 2 has one
  // qsodate holding the time too, a text qsoid, and a JSON qsoconfirmations column instead of the
  // two received flags.
  if (version == 1) {
    ok = ok && exec(db, "CREATE TABLE Informations (DBVersion TEXT)") &&
         exec(db, "INSERT INTO Informations VALUES ('6.2')") &&
         exec(db,
              "CREATE TABLE Log (qsoid INTEGER, call TEXT, band TEXT, mode TEXT, qsodate TEXT, "
              "timeon TEXT, timeoff TEXT, freq REAL, comment TEXT, ownercallsign TEXT, "
              "theoperator TEXT, qslvia TEXT, rstrcvd TEXT, rstsent TEXT, myname TEXT, "
              "myantenna TEXT, myrig TEXT, txpwrdecimal REAL, name TEXT, qth TEXT, "
              "LotwQslRcvd TEXT, EqslQslRcvd TEXT, lastupdate TEXT)");
  } else {
    ok = ok && exec(db, "CREATE TABLE Informations (ProgramName TEXT, ProgramVersion TEXT)") &&
         exec(db, "INSERT INTO Informations VALUES ('LOG4OM2', '2.27.1.0')") &&
         exec(db,
              "CREATE TABLE Log (qsoid TEXT, callsign TEXT, band TEXT, mode TEXT, qsodate TEXT, "
              "freq REAL, comment TEXT, ownercallsign TEXT, operator TEXT, qslvia TEXT, "
              "rstrcvd TEXT, rstsent TEXT, myname TEXT, antenna TEXT, myrig TEXT, txpwr REAL, "
              "name TEXT, qth TEXT, qsoconfirmations TEXT, lastupdate TEXT)");
  }
  // Log4OM keys its QSOs by qsoid; an index that allows doubles keeps the
  // test of two rows with one identifier possible.
  ok = ok && exec(db, "CREATE INDEX idx_log_qsoid ON Log (qsoid)");
  if (!ok) return false;

  // Parameters are numbered by FixtureQso field, not by column: version 1 uses ?6 for both timeon
  // and timeoff, version 2 has no ?6 because its time goes into ?5, and name, qth and lastupdate
  // get the same literal in every row.
  const char* ins =
      version == 1
          ? "INSERT INTO Log (qsoid, call, band, mode, qsodate, timeon, timeoff, freq, comment, "
            "ownercallsign, theoperator, qslvia, rstrcvd, rstsent, myname, myantenna, myrig, "
            "txpwrdecimal, name, qth, LotwQslRcvd, EqslQslRcvd, lastupdate) VALUES "
            "(?1,?2,?3,?4,?5,?6,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,'Name','QTH',?18,?19,"
            "'2023-01-01')"
          : "INSERT INTO Log (qsoid, callsign, band, mode, qsodate, freq, comment, ownercallsign, "
            "operator, qslvia, rstrcvd, rstsent, myname, antenna, myrig, txpwr, name, qth, "
            "qsoconfirmations, lastupdate) VALUES "
            "(?1,?2,?3,?4,?5,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,'Name','QTH',?18,"
            "'2023-01-01')";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, ins, -1, &st, nullptr) != SQLITE_OK) return false;
  for (const FixtureQso& q : qsos) {
    bind(st, 1, q.qsoid);
    bind(st, 2, q.call);
    bind(st, 3, q.band);
    bind(st, 4, q.mode);
    if (version == 1) {
      bind(st, 5, q.date);
      bind(st, 6, q.time);
    } else {
      // Date "20230115" and time "123456" give "2023-01-15 12:34:56".
      const std::string d = q.date.substr(0, 4) + "-" + q.date.substr(4, 2) + "-" +
                            q.date.substr(6, 2) + " " + q.time.substr(0, 2) + ":" +
                            q.time.substr(2, 2) + ":" + q.time.substr(4, 2);
      bind(st, 5, d);
    }
    bind(st, 7, q.freq);
    bind(st, 8, q.comment);
    bind(st, 9, q.owner);
    bind(st, 10, q.op);
    bindOpt(st, 11, q.qslvia);
    bind(st, 12, q.rstRcvd);
    bind(st, 13, q.rstSent);
    bind(st, 14, q.myName);
    bind(st, 15, q.antenna);
    bind(st, 16, q.rig);
    bind(st, 17, q.txpwr);
    if (version == 1) {
      bindOpt(st, 18, q.lotwRcvd);
      bindOpt(st, 19, q.eqslRcvd);
    } else {
      bindOpt(st, 18, q.confirmations);
    }
    // A failed row ends the build; the statement is finalized first, since an unfinalized
    // statement keeps sqlite3_close from closing the connection.
    if (sqlite3_step(st) != SQLITE_DONE) {
      sqlite3_finalize(st);
      return false;
    }
    // Reset lets the statement run again, and clearing the bindings keeps no value of one QSO on a
    // parameter for the next.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  sqlite3_finalize(st);
  return exec(db, "COMMIT");
}

// Read-only, so dumping never changes the file; a file that cannot be opened gives the same empty
// result as an empty Log.
std::vector<std::vector<std::string>> dumpLog(const QString& path) {
  std::vector<std::vector<std::string>> rows;
  const auto db = sqlite::Db::open(path, sqlite::Db::Mode::ReadOnly);
  if (!db) return rows;
  sqlite::Stmt st(*db, "SELECT * FROM Log ORDER BY rowid");
  while (st.step() == SQLITE_ROW) {
    std::vector<std::string> r;
    for (int c = 0; c < st.columnCount(); ++c)
      r.push_back(st.columnName(c) + "=" + (st.isNull(c) ? std::string("<NULL>") : st.text(c)));
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<std::optional<std::string>> routesOf(const QString& path, const std::string& qsoid) {
  std::vector<std::optional<std::string>> out;
  const auto db = sqlite::Db::open(path, sqlite::Db::Mode::ReadOnly);
  if (!db) return out;
  sqlite::Stmt st(*db, "SELECT qslvia FROM Log WHERE qsoid=? ORDER BY rowid");
  st.bind(1, qsoid);
  while (st.step() == SQLITE_ROW) {
    if (st.isNull(0))
      out.emplace_back(std::nullopt);
    else
      out.emplace_back(st.text(0));
  }
  return out;
}

bool makeManagerTable(const QString& path,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::filesystem::path file(path.toStdU16String());
  if (!dbf::create(file,
                   {{"RUFZEICHEN", 'C', 15, 0}, {"MANAGER", 'C', 15, 0}, {"DATUM", 'D', 8, 0}}))
    return false;
  // Field numbers start at 1 in layout order, so 1 is RUFZEICHEN, 2 MANAGER, 3 DATUM; every record
  // gets the same date, and a failed step returns false with the file partly written.
  dbf::Table t;
  if (!t.open(file, dbf::Share::Exclusive)) return false;
  for (const auto& [call, manager] : entries) {
    if (!t.append() || !t.fieldPut(1, call) || !t.fieldPut(2, manager) ||
        !t.putDate(3, dbf::Date{2022, 12, 31}))
      return false;
  }
  return t.close();
}

// m_mode and m_flags record which change took effect, so the destructor undoes only that one; on
// other systems neither is set and ok() stays false.
ReadOnlyFolder::ReadOnlyFolder(const QString& dir) : m_dir(dir) {
#ifdef __linux__
  if (geteuid() != 0) {
    m_mode = ::chmod(QFile::encodeName(dir).constData(), 0555) == 0;
    return;
  }
  m_flags = setImmutable(true);
#endif
}

ReadOnlyFolder::~ReadOnlyFolder() {
#ifdef __linux__
  if (m_mode) ::chmod(QFile::encodeName(m_dir).constData(), 0755);
  if (m_flags) setImmutable(false);
#endif
}

// Reads the directory's inode flags, sets or clears only FS_IMMUTABLE_FL and writes them back,
// keeping the other flags; a failed open or either failed ioctl gives false, and nothing is
// written when reading failed.
bool ReadOnlyFolder::setImmutable(bool on) {
#ifdef __linux__
  const int fd = ::open(QFile::encodeName(m_dir).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
#else
  (void)on;
  return false;
#endif
}

BulkData bulkData(int version, int n, int m, double changeShare, unsigned seed) {
  std::mt19937 rng(seed);
  // Callsigns of one length, so that none is the beginning of another and
  // every seek that finds an entry finds the one meant.
  auto callsign = [](int i) {
    // Example: i = 123 takes prefix "ON" (123 % 10), digit 2 (12 % 10), then v = 1 as four base-26
    // letters lowest first, "BAAA", giving "ON2BAAA"; numbers below 45,697,600 give distinct
    // callsigns.
    static const char* prefixes[] = {"DL", "OK", "PA", "ON", "SM", "OH", "HA", "SP", "EA", "IK"};
    std::string s = prefixes[i % 10];
    int v = i / 10;
    s.push_back(char('0' + v % 10));
    v /= 10;
    for (int k = 0; k < 4; ++k) {
      s.push_back(char('A' + v % 26));
      v /= 26;
    }
    return s;
  };
  BulkData d;
  // Manager entries use the even callsign numbers; QSOs draw from all, so a
  // QSO is found in the table only when it is meant to be.
  d.managers.reserve(size_t(m));
  // Entry i maps callsign(2i) to callsign(2i+1); the shuffle keeps the table out of number order.
  for (int i = 0; i < m; ++i) {
    d.managers.emplace_back(callsign(2 * i), callsign(2 * i + 1));
  }
  std::shuffle(d.managers.begin(), d.managers.end(), rng);

  std::uniform_real_distribution<double> share(0.0, 1.0);
  // max keeps the range valid as [0, 0] when m is 0; pick is drawn only when m > 0.
  std::uniform_int_distribution<int> pick(0, std::max(0, m - 1));
  d.qsos.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    FixtureQso q;
    q.qsoid = version == 1 ? std::to_string(i + 1) : "qso-" + std::to_string(i + 1);
    // Months run 1 to 12 and days 1 to 28, so every date is valid: i = 10 gives "20231111";
    // likewise i = 7 gives time "173045" and i = 20 gives freq "19.030".
    q.date = "2023" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) +
             std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
    q.time = "1" + std::to_string(i % 10) + "3045";
    q.freq = std::to_string(14 + i % 15) + ".0" + std::to_string(10 + i % 90);
    q.comment = i % 3 ? "tnx fer QSO" : "";
    const double r = share(rng);
    // r below changeShare gives a change, r from changeShare up to twice it a QSO already right,
    // anything above a QSO not in the table; with changeShare 0.1 about 10% fall into each of the
    // first two groups.
    if (m > 0 && r < changeShare) {
      // A QSO whose callsign has a manager that its route lacks.
      const int k = pick(rng);
      const int mgr = 2 * (k % m);
      q.call = callsign(mgr);
      switch (i % 3) {
        case 0:
          q.qslvia = std::nullopt;
          break;  // filled in
        case 1:
          q.qslvia = "BUREAU";
          break;  // appended
        default:
          q.qslvia = q.call;
          break;  // cleared, then filled in
      }
    } else if (m > 0 && r < changeShare * 2) {
      // Found, but the route already names the manager: nothing to do.
      const int k = pick(rng);
      q.call = callsign(2 * (k % m));
      q.qslvia = "QSL VIA " + callsign(2 * (k % m) + 1);
    } else {
      // Not in the table (odd numbers are only managers' own calls, and
      // numbers beyond the table are in no entry).
      q.call = callsign(2 * m + 1 + 2 * i);
      q.qslvia = i % 4 ? std::optional<std::string>("BUREAU") : std::nullopt;
    }
    // Version 1 has only the received flags, set to "R" on every 7th and 11th QSO.
    if (version == 2) {
      q.confirmations = confirmationsJson(i % 5 == 0, i % 7 == 0, i % 3 == 0, i % 11 == 0);
    } else {
      if (i % 7 == 0) q.lotwRcvd = "R";
      if (i % 11 == 0) q.eqslRcvd = "R";
    }
    d.qsos.push_back(std::move(q));
  }
  return d;
}

// qsoId(1, 5) is "5", for the numeric version 1 column; qsoId(2, 5) is "id-5".
std::string qsoId(int version, int n) {
  return version == 1 ? std::to_string(n) : "id-" + std::to_string(n);
}

// Every route rule and every cleaning case, once each.
std::vector<FixtureQso> ruleQsos(int version) {
  struct Row {
    const char* call;
    std::optional<std::string> route;
    int id;
  };
  const Row rows[] = {
      {"DL1AAA", "dl1aaa ", 1},           // own call, manager is the station: cleared
      {"DL1BBB", "dl1bbb ", 2},           // own call, then filled in upper case
      {"DL1CCC", "Bureau", 3},            // appended in the manager's case
      {"DL1DDD", "QSL VIA DL2XYZ", 4},    // already names the manager
      {"DL1EE", std::nullopt, 5},         // found by the prefix of DL1EEF
      {"dl1fff", "BUREAU", 6},            // lower case: not found
      {"DL1GGG", "", 7},                  // blank manager: filled with nothing
      {"DL1HHH", "DIRECT", 8},            // blank manager: the route stays
      {"DL1III", "BUREAU or DIRECT", 9},  // settles to 27 characters
      {"DL1JJJ", "dl1jjj", 10},           // own call, not found: the logbook keeps it
      {"DL1KKK", "", 11},                 // two rows share the identifier
      {"DL1KKK", "", 11},
      {"EA1LLL", "EQSL;LOTW", 13},
      {"OK1MMM", std::nullopt, 14},
      {"ON4NNN", "DL2XYZ,BUREAU", 15},
      {"PA3NNN", "", 16},              // its manager entry is flagged deleted
      {"ZZ9ZZZ", "\xC3\xBC-QSL", 17},  // begins above Z in the sort
  };
  std::vector<FixtureQso> out;
  // k counts rows, not ids, so dates run 20230101 to 20230117 by position and k = 3 gets time
  // "031530"; both id-11 rows keep the default date and time and so match each other.
  int k = 0;
  for (const Row& r : rows) {
    FixtureQso q;
    q.call = r.call;
    q.qslvia = r.route;
    q.qsoid = qsoId(version, r.id);
    if (r.id != 11) {
      q.date = "202301" + std::string(k < 9 ? "0" : "") + std::to_string(k + 1);
      q.time = "0" + std::to_string(k % 10) + "1530";
    }
    ++k;
    out.push_back(q);
  }
  // Indices are positions in rows: the two id-11 rows sit at 10 and 11, so out[12] is EA1LLL (id
  // 13), while out[1] to out[8] are ids 2 to 9.
  out[1].comment =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus M\xC3\xBCnchen";
  out[2].comment = "tnx   ";
  out[3].freq = "7.0125";
  out[4].txpwr = "";
  // Only version 1 has a separate time column for a four-digit time to stand in.
  if (version == 1) out[5].time = "1234";  // HHMM
  out[8].comment = std::string(50, 'x') + "0123456789";
  out[12].freq = "144.3";
  out[12].txpwr = "5";
  return out;
}

// PA3NNN must stay the 12th entry, since flagDeletedManagerEntry deletes record 12 by number;
// ZS6AAA matches no rule QSO.
std::vector<std::pair<std::string, std::string>> ruleManagers() {
  return {{"DL1AAA", "DL1AAA/P"}, {"DL1BBB", "dl2xyz"}, {"DL1CCC", "dl2xyz"},
          {"DL1DDD", "DL2XYZ"},   {"DL1EEF", "DL9ZZ"},  {"DL1FFF", "DL8AA"},
          {"DL1GGG", ""},         {"DL1HHH", "   "},    {"DL1III", "DL2XYZ/QRP"},
          {"DL1KKK", "DL3KK"},    {"ZS6AAA", "ZS6BBB"}, {"PA3NNN", "PA9MGR"}};
}

bool flagDeletedManagerEntry(const QString& path) {
  dbf::Table t;
  return t.open(std::filesystem::path(path.toStdU16String()), dbf::Share::Exclusive) &&
         t.goTo(12) && t.deleteRecord() && t.close();
}

}  // namespace kovrin::test
