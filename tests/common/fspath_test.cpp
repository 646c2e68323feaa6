#include "common/fspath.h"

#include <gtest/gtest.h>

using namespace kovrin;

TEST(FsPath, CsvPathOfAnOutputTable) {
  EXPECT_EQ(csvPathFor(""), "");
  EXPECT_EQ(csvPathFor("/tmp/qsl.dbf"), "/tmp/qsl.csv");
  EXPECT_EQ(csvPathFor("/tmp/qsl.DBF"), "/tmp/qsl.csv");
  EXPECT_EQ(csvPathFor("abc"), ".csv");  // the last four characters go, whatever they are
}
