/*
 * Resets the application state and checks its start values: both date bounds are today as eight
 * characters, the CSV output path is empty, and the backend, MySQL and option defaults hold.
 */
#include "app/appstate.h"

#include <gtest/gtest.h>

using namespace kovrin;

TEST(AppState, StartValues) {
  resetAppState();
  const AppState& s = app();
  EXPECT_EQ(s.SFROMDATE, todayYmd());
  EXPECT_EQ(s.STODATE, todayYmd());
  EXPECT_EQ(s.SFROMDATE.size(), 8);
  EXPECT_TRUE(s.CSVOFILE.isEmpty());
  EXPECT_EQ(s.SQLVERS, 2);
  EXPECT_EQ(s.STATFLAG, StatusState::Select);
  EXPECT_EQ(s.MSQLPORT, "3306");
  EXPECT_EQ(s.MSQLDB, "log4om2");
  EXPECT_EQ(s.MSQLTABLE, "log");
  EXPECT_EQ(s.MSQLUSER, "root");
  EXPECT_TRUE(s.INCLOTW);
  EXPECT_TRUE(s.INCEQSL);
  EXPECT_EQ(s.APPLANG, "EN");
  EXPECT_EQ(s.APPFONTSIZE, 10);
  EXPECT_FALSE(s.OSERVER);
}
