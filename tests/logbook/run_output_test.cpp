/*
 * Checks the output side of a run. numberField formats a number text into a fixed-width field.
 * buildOutput turns one logbook row into an OutputRecord of fixed-width fields and a
 * semicolon-separated CSV line. cleanRoute and sortKey prepare a route for sorting, and backupName
 * and backupFile name and copy backups. Rows reach buildOutput through oneRow, as the same
 * LogbookQso view a reader produces. The settled route is passed to buildOutput on its own, and
 * field 13 and the CSV's route come from that argument, not from the row's route column.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "logbook/backup.h"
#include "logbook/output.h"

using namespace kovrin;

namespace {

// A QsoList closes a row only after columns() values, so the values must match
// qsocol::count(version) or l[0] has no row to read.
QsoList oneRow(int version, std::vector<std::string> values) {
  QsoList l(qsocol::count(version));
  for (const auto& v : values) l.add(v);
  return l;
}

// The 17 values of a version 1 row, with overrides by position.
std::vector<std::string> v1Row() {
  // The "123456" is the version 1 time, which comes out as 12:34:56 in field 8.
  return {"DL1ABC", "tnx QSO", "20m",  "SSB",    "20230115", "14.074", "DL0XX",  "DL0OP", "BUREAU",
          "59",     "57",      "Hans", "Dipole", "IC-7300",  "100",    "123456", "17"};
}

}  // namespace

// The value is read as decimal text: leading blanks and a sign are taken, anything after the
// number is ignored (so "1e3" is 1.0), and a text with no number reads as 0. Rounding is half up
// on the written digits, so "14.075" gives 14.08 and not a binary float's 14.07. "-0.04" rounds to
// a zero with no minus sign, and "99999.95" needs 7 characters for width 6, so the field is all
// asterisks.
TEST(OutputNumbers, FieldText) {
  struct Case {
    std::string value;
    int width, dec;
    std::string field;
  } cases[] = {
      {"14.074", 13, 2, "        14.07"},
      {"100", 6, 1, " 100.0"},
      {"100.0", 6, 1, " 100.0"},
      {"14.075", 13, 2, "        14.08"},  // decimal digits as written, half up
      {"14.085", 13, 2, "        14.09"},
      {"  7.5abc", 6, 1, "   7.5"},
      {"abc", 6, 1, "   0.0"},
      {"", 13, 2, "         0.00"},
      {"-1.25", 6, 1, "  -1.3"},
      {"-0.04", 6, 1, "   0.0"},
      {"+3", 6, 1, "   3.0"},
      {".5", 6, 1, "   0.5"},
      {"0099.99", 6, 1, " 100.0"},
      {"9999.94", 6, 1, "9999.9"},
      {"99999.95", 6, 1, "******"},
      {"1e3", 6, 1, "   1.0"},
      {"1234567890.125", 13, 2, "1234567890.13"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberField(c.value, c.width, c.dec), c.field) << c.value;
}

// There are 20 names, so 19 separators, and the line ends in CRLF like each CSV row.
TEST(OutputCsv, HeaderHasTheTwentyNames) {
  EXPECT_EQ(
      csvHeader(),
      "CALLSIGN;COMMENT;BAND;MODE;QSODATE;QSOYEAR;QSOMONTH;QSODAY;QSOTIME;SWLCALL;FREQ;MYCALL;"
      "OPERATOR;QSLVIA;RSTRCVD;RSTSENT;MYNAME;ANTENNA;MYRIG;TXPWR\r\n");
  EXPECT_EQ(std::count(csvHeader().begin(), csvHeader().end(), ';'), 19);
}

// Traced: QSODATE 20230115 gives 2023-01-15 plus separate year, month and day fields. The call is
// padded to 25 characters, and the empty SWLCALL field is 25 blanks. FREQ 14.074 is width 13 with
// 2 decimals, and TXPWR 100 is width 6 with 1 decimal.
TEST(OutputRecordAndCsv, Version1) {
  auto row = v1Row();
  row[qsocol::Comment] = "tnx QSO   ";  // trailing blanks stay out of the CSV
  const QsoList l = oneRow(1, row);
  OutputRecord rec;
  std::string csv;
  buildOutput(l[0], 1, "BUREAU,DL2XYZ", rec, csv);
  EXPECT_EQ(
      csv,
      "DL1ABC;tnx QSO;20m;SSB;2023-01-15;2023;01;15;12:34:56;;14.07;DL0XX;DL0OP;BUREAU,DL2XYZ;"
      "59;57;Hans;Dipole;IC-7300;100.0\r\n");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), ';'), 19);
  EXPECT_EQ(rec.field(0), "DL1ABC" + std::string(19, ' '));
  EXPECT_EQ(rec.field(4), "2023-01-15");
  EXPECT_EQ(rec.field(5), "2023");
  EXPECT_EQ(rec.field(6), "01");
  EXPECT_EQ(rec.field(7), "15");
  EXPECT_EQ(rec.field(8), "12:34:56");
  EXPECT_EQ(rec.field(9), std::string(25, ' '));
  EXPECT_EQ(rec.field(10), "        14.07");
  // The route field is 15 wide, so the 13-character route gets two blanks.
  EXPECT_EQ(rec.field(13), "BUREAU,DL2XYZ  ");
  EXPECT_EQ(rec.field(19), " 100.0");
}

// In version 2 the date and the time share the QsoDate value, and column 15 holds an id rather
// than a time, yet every field matches version 1.
TEST(OutputRecordAndCsv, Version2GivesTheSameFields) {
  auto row = v1Row();
  row.pop_back();  // no seventeenth column
  row[qsocol::QsoDate] = "2023-01-15 12:34:56";
  row[15] = "6d2f-11aa";  // qsoid
  const QsoList l = oneRow(2, row);
  OutputRecord rec;
  std::string csv;
  buildOutput(l[0], 2, "BUREAU", rec, csv);
  EXPECT_EQ(csv,
            "DL1ABC;tnx QSO;20m;SSB;2023-01-15;2023;01;15;12:34:56;;14.07;DL0XX;DL0OP;BUREAU;"
            "59;57;Hans;Dipole;IC-7300;100.0\r\n");
  EXPECT_EQ(rec.field(8), "12:34:56");
}

TEST(OutputRecordAndCsv, CutsAndShortValues) {
  auto row = v1Row();
  row[qsocol::Comment] = std::string(48, 'c') + "TWELVE_CHARS";
  // Seconds are taken from the last two characters of the time, so "1234" reads as 12:34:34.
  row[qsocol::TimeOnV1] = "1234";  // HHMM: the last two characters repeat
  const QsoList l = oneRow(1, row);
  OutputRecord rec;
  std::string csv;
  // A settled route of 22 characters: the field and the CSV get 15.
  buildOutput(l[0], 1, "BUREAU or DIRECT,DL2XYZ", rec, csv);
  // The 60-character comment keeps its first 48 characters in both the field and the CSV.
  EXPECT_EQ(rec.field(1), std::string(48, 'c'));
  EXPECT_NE(csv.find(";" + std::string(48, 'c') + ";"), std::string::npos);
  EXPECT_EQ(rec.field(8), "12:34:34");
  EXPECT_EQ(rec.field(13), "BUREAU or DIREC");
  EXPECT_NE(csv.find(";BUREAU or DIREC;"), std::string::npos);
}

// Routes are upper-cased, and BUREAU, DIRECT, EQSL, LOTW and "QSL VIA" are taken out.
// "BUBUREAUREAU" shows the removal is a single pass: the BUREAU that the cut leaves behind stays.
// One leading separator or blank before the rest is dropped, as ",,DL2XYZ" and " ;DL2XYZ" show.
TEST(OutputCleaning, Routes) {
  struct Case {
    std::string route, cleaned;
  } cases[] = {
      {"QSL VIA DL2XYZ", "DL2XYZ"},
      {"BUREAU,DL2XYZ", "DL2XYZ"},
      {"DL2XYZ,BUREAU", "DL2XYZ,"},
      {"EQSL;LOTW", ""},
      {"direct", ""},
      {"               ", ""},
      {"via dl2xyz", "VIA DL2XYZ"},
      {"BUBUREAUREAU", "BUREAU"},
      {" ;DL2XYZ", "DL2XYZ"},
      {",,DL2XYZ", ",DL2XYZ"},
      {"LoTW, DL2XYZ", " DL2XYZ"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanRoute(c.route), c.cleaned) << c.route;
}

// The key is the 15-character route followed by the 25-character call, 40 in all. A blank route
// becomes 15 Zs, and std::string compares bytes as unsigned. So blank routes sort after "ZZZZ"
// padded with blanks, and before a route starting with byte 0x81.
TEST(OutputSort, KeyPutsBlankRoutesAmongTheZs) {
  const std::string call = "DL1ABC" + std::string(19, ' ');
  EXPECT_EQ(sortKey(std::string(15, ' '), call), std::string(15, 'Z') + call);
  EXPECT_EQ(sortKey("DL2XYZ         ", call), "DL2XYZ         " + call);
  EXPECT_EQ(sortKey("DL2XYZ         ", call).size(), 40u);
  EXPECT_LT(sortKey("ZZZZ           ", call), sortKey(std::string(15, ' '), call));
  EXPECT_GT(sortKey("\x81"
                    "DL2           ",
                    call),
            sortKey(std::string(15, ' '), call));
}

// The stem is the file name minus its last cut characters: "my.SQLite" minus 7 gives "my", and
// "log.db" is shorter than 7, so its stem is empty. The extension given is used whatever case the
// file has. The stamp is yyyyMMddhhmmss plus a dot and milliseconds: 14 + 1 + 3 = 18 characters.
TEST(Backup, Names) {
  const QDateTime t(QDate(2023, 1, 15), QTime(9, 8, 7, 65));
  const QString dir = QStringLiteral("/w/Backup");
  const QString sep = QDir::separator();
  struct Case {
    QString path;
    int cut;
    QString ext, name;
  } cases[] = {
      {"/d/Logs/my.SQLite", 7, ".SQLite", "my_20230115090807.065.SQLite"},
      {"/d/Logs/log.db", 7, ".SQLite", "_20230115090807.065.SQLite"},
      {"/d/Out/qsl.dbf", 4, ".dbf", "qsl_20230115090807.065.dbf"},
      {"/d/Out/qsl.csv", 4, ".csv", "qsl_20230115090807.065.csv"},
      {"/d/Out/QSL.DBF", 4, ".dbf", "QSL_20230115090807.065.dbf"},
      {"qsl.dbf", 4, ".dbf", "_20230115090807.065.dbf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backupName(dir, c.path, c.cut, c.ext, t), dir + sep + c.name);
  EXPECT_EQ(backupStamp(t).size(), 18);
}

TEST(Backup, CopyKeepsTheTimeOfItsSource) {
  QTemporaryDir tmp;
  const QString src = tmp.filePath("my.SQLite");
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("logbook bytes");
    f.flush();
    // The time is set after flush and before the scope closes the file, and the file is made
    // read-only only after that.
    f.setFileTime(QDateTime(QDate(2021, 6, 1), QTime(10, 0)), QFileDevice::FileModificationTime);
  }
  QFile::setPermissions(src, QFileDevice::ReadOwner);  // a read-only source
  QDir().mkpath(tmp.filePath("Backup"));
  const QString copy = backupFile(tmp.filePath("Backup"), src, 7, ".SQLite");
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("my_"));
  EXPECT_TRUE(copy.endsWith(".SQLite"));
  EXPECT_EQ(QFileInfo(copy).lastModified(), QDateTime(QDate(2021, 6, 1), QTime(10, 0)));
  QFile c(copy);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  EXPECT_EQ(c.readAll(), QByteArray("logbook bytes"));
  // A source that does not exist gives an empty path rather than a copy.
  EXPECT_TRUE(backupFile(tmp.filePath("Backup"), tmp.filePath("none.dbf"), 4, ".dbf").isEmpty());
}
