#pragma once

// What the run tests through the main window share: what it shows of a run.
// The window itself is the main-window fixture's shared one.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "app/appstate.h"
#include "app/mform.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "support/testutil.h"

namespace kovrin::test {

inline QString tbres() {
  return kit::control<QLabel>("mForm", "tbres")->text();
}

inline bool meterVisible() {
  QWidget* m = kit::control<QWidget>("mForm", "pbproc");
  return m && !m->isHidden();
}

// The output table and CSV file of the last run against the reviewed files
// name.dbf and name.csv in the folder dataDir (the table's header date aside).
// With KOVRIN_WRITE_EXPECTED set, the files are written there first.
inline void expectReviewedOutput(const QString& dataDir, const QString& name) {
  QByteArray dbfBytes = readFile(app().DBFOFILE);
  const QByteArray csvBytes = readFile(app().CSVOFILE);
  ASSERT_GT(dbfBytes.size(), 4);
  dbfBytes.replace(1, 3, QByteArray(3, '\0'));
  const QString data = dataDir + "/";
  if (qEnvironmentVariableIsSet("KOVRIN_WRITE_EXPECTED")) {
    writeFile(data + name + ".dbf", dbfBytes);
    writeFile(data + name + ".csv", csvBytes);
  }
  EXPECT_EQ(dbfBytes, readFile(data + name + ".dbf"));
  EXPECT_EQ(csvBytes, readFile(data + name + ".csv"));
}

}  // namespace kovrin::test
