#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/appstate.h"

namespace {

// The program file carries its version-control marks, with the version that
// the settings and the about box use.
TEST(ProgramFile, CarriesItsVersionControlMarks) {
  std::ifstream in(KOVRIN_EXE, std::ios::binary);
  ASSERT_TRUE(in) << KOVRIN_EXE;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string revision = "$Revision: " + kovrin::AppVersion.toStdString() + " $";
  EXPECT_NE(bytes.find(revision), std::string::npos) << revision;
  EXPECT_NE(bytes.find("$Name: Import tool for QSL-Manager callsigns $"), std::string::npos);
}

}  // namespace
