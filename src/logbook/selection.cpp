/*
 * Builds the selection statement for the two logbook versions and reads its result from an SQLite
 * logbook into a QsoList as code page 437 text. buildSelection gives the SQL and its parameters in
 * code page 437. readSelection converts both back to UTF-8, binds the parameters in order and
 * appends each row's values. The last column's raw value becomes the row's QsoKey, and the QslVia
 * column goes through appendRoute, so HeldTexts lines up with the rows by index.
 */
#include "logbook/selection.h"

#include <sqlite3.h>

#include "common/bytes.h"
#include "common/cp437.h"
#include "logbook/routes.h"
#include "logbook/sqlitedb.h"

namespace kovrin {

namespace {

// YYYYMMDD -> YYYY-MM-DD, by character positions as the version 2 column holds it.
std::string dashedDate(const std::string& d) {
  // Works by position: "20240315" gives "2024", "03" and "15", so "2024-03-15"; a string shorter
  // than two characters is used whole as the last part.
  const std::string right2 = d.size() >= 2 ? d.substr(d.size() - 2) : d;
  const std::string mid = d.size() > 4 ? d.substr(4, 2) : std::string();
  return d.substr(0, 4) + "-" + mid + "-" + right2;
}

// The confirmation that both sides sent and received, as version 2 writes it
// into its JSON column.
std::string confirmedText(const char* channel) {
  // For "LOTW" this gives LOTW","S":"Yes","R":"Yes; the quotes at both ends are left to the
  // surrounding text in the statement.
  return std::string(channel) + R"(","S":"Yes","R":"Yes)";
}

}  // namespace

Selection buildSelection(const SelectionInputs& in) {
  const bool v1 = in.version == 1;
  const char* call = v1 ? (in.mysql ? "`call`" : "call") : "callsign";
  Selection sel;
  sel.sql = "SELECT ";
  sel.sql += call;
  // Both lists end with qsoid, and readSelection takes the last column as the row's key.
  sel.sql += v1 ? ",comment,band,mode,qsodate,freq,ownercallsign,theoperator,qslvia,rstrcvd,"
                  "rstsent,myname,myantenna,myrig,txpwrdecimal,timeon,qsoid FROM "
                : ",comment,band,mode,qsodate,freq,ownercallsign,operator,qslvia,rstrcvd,"
                  "rstsent,myname,antenna,myrig,txpwr,qsoid FROM ";
  sel.sql += in.table;
  sel.sql += ' ';

  std::vector<std::string> cond;
  // Version 2 compares only the first ten characters of qsodate, so its bounds are turned into
  // dashed dates; version 1 binds the eight digits as given.
  const char* dateCol = v1 ? "qsodate" : "substr(qsodate,1,10)";
  const std::string from(trimBoth(in.fromDate));
  const std::string to(trimBoth(in.toDate));
  if (!from.empty()) {
    cond.push_back(std::string(dateCol) + ">=?");
    sel.params.push_back(v1 ? from : dashedDate(from));
  }
  if (!to.empty()) {
    cond.push_back(std::string(dateCol) + "<=?");
    sel.params.push_back(v1 ? to : dashedDate(to));
  }
  // A value made only of blanks counts as no operator; any other value is bound untrimmed.
  if (in.opCall.find_first_not_of(' ') != std::string::npos) {
    cond.push_back(v1 ? "theoperator=?" : "operator=?");
    sel.params.push_back(in.opCall);
  }
  // A QSO never confirmed holds NULL there; it is not a confirmed one and
  // must stay in the selection.
  if (!in.includeLotw) {
    // INSTR gives 0 when the text is absent and NULL when the column is NULL; COALESCE turns NULL
    // into 0, so only a match counts as confirmed.
    cond.push_back(v1 ? "(LotwQslRcvd IS NULL OR NOT LotwQslRcvd='R')"
                      : "NOT (COALESCE(INSTR(qsoconfirmations,'" + confirmedText("LOTW") +
                            "'),0)>1)");
  }
  if (!in.includeEqsl) {
    cond.push_back(v1 ? "(EqslQslRcvd IS NULL OR NOT EqslQslRcvd='R')"
                      : "NOT (COALESCE(INSTR(qsoconfirmations,'" + confirmedText("EQSL") +
                            "'),0)>1)");
  }
  // Every condition must hold; with none, no WHERE clause is written.
  if (!cond.empty()) {
    sel.sql += "WHERE ";
    for (size_t i = 0; i < cond.size(); ++i) {
      if (i) sel.sql += " AND ";
      sel.sql += cond[i];
    }
    sel.sql += ' ';
  }
  sel.sql += "ORDER BY ";
  sel.sql += call;
  sel.sql += " ASC;";
  return sel;
}

// Appends the code page 437 bytes before the check, so the new bytes start at start.
void appendRoute(QsoList& rows, HeldTexts* held, std::string_view utf8) {
  std::string& bytes = rows.bytes();
  const size_t start = bytes.size();
  cp437::appendFromUtf8(bytes, utf8);
  if (!held) return;
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII always converts back unchanged, so only other text needs the round trip.
  if (ascii) return;
  if (cp437::toUtf8(std::string_view(bytes).substr(start)) != utf8)
    held->routes.emplace(rows.size(), std::string(utf8));
}

namespace {

QsoKey keyOf(sqlite3_stmt* st, int col) {
  QsoKey k;
  // A NULL value matches no case and keeps Type::Null.
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
      k.type = QsoKey::Type::Integer;
      k.integer = sqlite3_column_int64(st, col);
      break;
    case SQLITE_FLOAT:
      k.type = QsoKey::Type::Real;
      k.real = sqlite3_column_double(st, col);
      break;
    case SQLITE_TEXT:
      k.type = QsoKey::Type::Text;
      k.bytes.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                     size_t(sqlite3_column_bytes(st, col)));
      break;
    case SQLITE_BLOB:
      k.type = QsoKey::Type::Blob;
      if (const void* b = sqlite3_column_blob(st, col))
        k.bytes.assign(static_cast<const char*>(b), size_t(sqlite3_column_bytes(st, col)));
      break;
    default:
      break;
  }
  return k;
}

}  // namespace

SqliteReadResult readSelection(sqlite::Db& db, const Selection& sel, QsoList& rows,
                               HeldTexts* held) {
  SqliteReadResult res;
  rows.clear();
  if (held) held->clear();
  // Clears rows and held again, so a failure never leaves a partial result behind.
  auto fail = [&](int rc) {
    res.code = rc;
    res.error = sqlite3_errmsg(db.handle());
    // A plain SQL error (a missing table or column) selects nothing; anything
    // else means the file itself could not be read.
    res.status =
        (rc & 0xFF) == SQLITE_ERROR ? SqliteReadResult::NoRows : SqliteReadResult::Unreadable;
    rows.clear();
    if (held) held->clear();
    return res;
  };

  const std::string sql = cp437::toUtf8(sel.sql);
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db.handle(), sql.c_str(), int(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    return fail(rc);
  }
  struct Finalize {
    sqlite3_stmt* s;
    ~Finalize() { sqlite3_finalize(s); }
  } finalize{st};

  for (size_t i = 0; i < sel.params.size(); ++i) {
    const std::string v = cp437::toUtf8(sel.params[i]);
    // SQLITE_TRANSIENT makes SQLite copy the value, because v is destroyed at the end of each
    // pass.
    rc = sqlite3_bind_text(st, int(i + 1), v.data(), int(v.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return fail(rc);
  }

  const int cols = sqlite3_column_count(st);
  // The list is rebuilt with the statement's column count, so every row gets one value per column.
  if (cols != rows.columns()) {
    rows = QsoList(cols);
  }
  std::string& bytes = rows.bytes();
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int c = 0; c < cols; ++c) {
      // The identifier's own type first: reading it as text converts it.
      if (held && c == cols - 1) held->keys.push_back(keyOf(st, c));
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      // A NULL value has no text pointer and is appended as empty text.
      const std::string_view v =
          p ? std::string_view(p, size_t(sqlite3_column_bytes(st, c))) : std::string_view();
      if (c == qsocol::QslVia)
        appendRoute(rows, held, v);
      else
        cp437::appendFromUtf8(bytes, v);
      rows.endValue();
    }
  }
  // Any ending other than SQLITE_DONE is a failure, even after some rows were read.
  if (rc != SQLITE_DONE) return fail(rc);
  res.status = rows.empty() ? SqliteReadResult::NoRows : SqliteReadResult::Ok;
  return res;
}

}  // namespace kovrin
