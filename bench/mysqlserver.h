#pragma once

// The private test server of scripts/test for the MySQL benchmarks: start it
// with tests/support/mariadb-server.sh and source its env file.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "logbook/mysqlclient.h"

namespace kovrin::bench {

inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A connection to the test server, to the database db (empty: none); the
// benchmark ends when there is none.
inline std::unique_ptr<MySqlConnection> connectTestServer(const std::string& db) {
  auto c = std::make_unique<MySqlConnection>();
  if (!c->connect(env("KOVRIN_TEST_MYSQL_HOST"), env("KOVRIN_TEST_MYSQL_USER"),
                  env("KOVRIN_TEST_MYSQL_PASSWORD"),
                  unsigned(std::atoi(env("KOVRIN_TEST_MYSQL_PORT").c_str())), db)) {
    std::fprintf(stderr, "bench: %s\n", c->error().c_str());
    std::exit(1);
  }
  return c;
}

// A statement of the set-up that must succeed.
inline void must(MySqlConnection& c, const std::string& sql) {
  if (!c.query(sql)) {
    std::fprintf(stderr, "bench: %s: %s\n", sql.substr(0, 80).c_str(), c.error().c_str());
    std::exit(1);
  }
}

// An empty version 2 logbook in database db (made anew), from the server's
// template; returns the quoted database name for the statements that fill it.
inline std::string makeEmptyLogbook(MySqlConnection& c, const std::string& db) {
  const std::string q = "`" + db + "`";
  must(c, "DROP DATABASE IF EXISTS " + q);
  must(c, "CREATE DATABASE " + q);
  must(c, "CREATE TABLE " + q + ".informations LIKE kovrin_v2.informations");
  must(c, "INSERT INTO " + q + ".informations SELECT * FROM kovrin_v2.informations");
  must(c, "CREATE TABLE " + q + ".log LIKE kovrin_v2.log");
  return q;
}

}  // namespace kovrin::bench
