#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Generators of real Log4OM logbooks (SQLite files of version 1 and 2) and
// WinQSL manager tables (dBase files) for the tests and the benchmark.
namespace kovrin::test {

// One QSO as the generator writes it. Texts are UTF-8, as SQLite holds them;
// nullopt writes NULL.
struct FixtureQso {
  std::string call;
  std::string comment;
  std::string band = "20m";
  std::string mode = "SSB";
  std::string date = "20230115";  // YYYYMMDD
  std::string time = "123456";    // HHMMSS
  std::string freq = "14.074";
  std::string owner = "DL0XX";
  std::string op = "DL0XX";
  std::optional<std::string> qslvia;
  std::string rstRcvd = "59";
  std::string rstSent = "57";
  std::string myName = "Hans";
  std::string antenna = "Dipole";
  std::string rig = "IC-7300";
  std::string txpwr = "100";
  std::string qsoid;                         // version 1: a number; version 2: any text
  std::optional<std::string> lotwRcvd;       // version 1: LotwQslRcvd
  std::optional<std::string> eqslRcvd;       // version 1: EqslQslRcvd
  std::optional<std::string> confirmations;  // version 2: qsoconfirmations JSON
};

// The version 2 JSON of a QSO's confirmations: for each of QSL, ELOG, LOTW
// and EQSL whether it was sent and received.
std::string confirmationsJson(bool lotwSent, bool lotwRcvd, bool eqslSent, bool eqslRcvd);

// Writes a new logbook file (an existing one is replaced) with its
// Informations table, a Log table with the columns of its version plus a few
// others that the run must leave alone, and the QSOs.
bool makeLogbook(const QString& path, int version, const std::vector<FixtureQso>& qsos);

// Every row of Log, all columns as text in a fixed order, for comparing a
// logbook before and after a run.
std::vector<std::vector<std::string>> dumpLog(const QString& path);
// qslvia of the rows with that qsoid (UTF-8); empty when none.
std::vector<std::optional<std::string>> routesOf(const QString& path, const std::string& qsoid);

// A WinQSL manager table: RUFZEICHEN C(15), MANAGER C(15), and a date field
// as the export has it. Bytes are code page 437.
bool makeManagerTable(const QString& path,
                      const std::vector<std::pair<std::string, std::string>>& entries);

// The QSOs of the reviewed run: every route rule and every cleaning case,
// once each, with identifiers qsoId(version, 1..17); and their manager table
// (its entry of PA3NNN, the 12th, is flagged deleted by
// flagDeletedManagerEntry).
std::string qsoId(int version, int n);
std::vector<FixtureQso> ruleQsos(int version);
std::vector<std::pair<std::string, std::string>> ruleManagers();
bool flagDeletedManagerEntry(const QString& path);

// Makes a folder refuse new entries while it lives: by its mode for a user,
// by the immutable flag for root, whom no mode stops. ok() is false where
// neither works.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& dir);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ok() const { return m_mode || m_flags; }

 private:
  bool setImmutable(bool on);
  QString m_dir;
  bool m_mode = false;
  bool m_flags = false;
};

// Large data for the benchmark: n QSOs with distinct callsigns in random
// order, and a manager table of m entries; about `changeShare` of the QSOs
// get a route that the run changes (filled in, appended or cleared).
struct BulkData {
  std::vector<FixtureQso> qsos;
  std::vector<std::pair<std::string, std::string>> managers;
};
BulkData bulkData(int version, int n, int m, double changeShare, unsigned seed = 1);

}  // namespace kovrin::test
