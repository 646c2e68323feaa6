#!/usr/bin/env bash
# A private MariaDB server for one test run: its own data folder, socket and
# a free port on 127.0.0.1, with Log4OM-like template databases.
#   mariadb-server.sh start DIR   starts it and writes DIR/env (sourceable)
#   mariadb-server.sh stop DIR    stops it
# The tests read KOVRIN_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD from that env.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?folder of the server}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
user=$(id -un)

# A Unix socket path must stay short; a deep build tree gets one in /tmp.
sockfile() {
  if [ -f "$dir/socket-path" ]; then cat "$dir/socket-path"; return; fi
  local s="$dir/mysqld.sock"
  if [ ${#s} -gt 100 ]; then s="$(mktemp -d /tmp/kovrin-mariadb.XXXXXX)/mysqld.sock"; fi
  echo "$s" >"$dir/socket-path"
  echo "$s"
}

stop() {
  local pid
  pid=$(cat "$dir/mysqld.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
  fi
  rm -f "$dir/mysqld.pid"
  # A socket folder of its own in /tmp goes with the server.
  if [ -f "$dir/socket-path" ]; then
    local s
    s=$(cat "$dir/socket-path")
    case "$s" in /tmp/kovrin-mariadb.*) rm -rf "$(dirname "$s")" ;; esac
    rm -f "$dir/socket-path"
  fi
}

# The logbook table of a version: its selected columns, the confirmation
# columns, and fillers up to the column count Log4OM has.
log_table() {
  local version=$1 total cols
  if [ "$version" = 1 ]; then
    total=139
    cols="\`call\` VARCHAR(25), comment VARCHAR(255), band VARCHAR(10), mode VARCHAR(20),
      qsodate VARCHAR(8), freq DECIMAL(12,5), ownercallsign VARCHAR(25), theoperator VARCHAR(25),
      qslvia VARCHAR(100), rstrcvd VARCHAR(10), rstsent VARCHAR(10), myname VARCHAR(50),
      myantenna VARCHAR(50), myrig VARCHAR(50), txpwrdecimal DECIMAL(8,2), timeon VARCHAR(6),
      qsoid INT NOT NULL, LotwQslRcvd CHAR(1), EqslQslRcvd CHAR(1)"
    n=19
  else
    total=93
    cols="callsign VARCHAR(25), comment VARCHAR(255), band VARCHAR(10), mode VARCHAR(20),
      qsodate DATETIME, freq DECIMAL(12,5), ownercallsign VARCHAR(25), operator VARCHAR(25),
      qslvia VARCHAR(100), rstrcvd VARCHAR(10), rstsent VARCHAR(10), myname VARCHAR(50),
      antenna VARCHAR(50), myrig VARCHAR(50), txpwr DOUBLE, qsoid INT NOT NULL,
      qsoconfirmations TEXT"
    n=17
  fi
  for i in $(seq $((n + 1)) "$total"); do cols="$cols, extra$i INT NULL"; done
  echo "CREATE TABLE log ($cols, KEY (qsoid)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;"
}

start() {
  stop
  local sock port data="$dir/data"
  sock=$(sockfile)
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -rf "$data"
  # The system tables take seconds to make: made once into a template folder
  # (shared through KOVRIN_MARIADB_TEMPLATE by servers that tests start), then copied.
  local template=${KOVRIN_MARIADB_TEMPLATE:-$dir/template}
  if [ ! -f "$template/.complete" ]; then
    rm -rf "$template"
    # Its temporary tables inside its own folder, not in the system's /tmp that
    # other programs clean up (TMPDIR: the script passes --tmpdir on unquoted).
    mkdir -p "$template/tmp"
    # No host name look-ups: a machine without /etc/hosts or DNS still works.
    TMPDIR="$template/tmp" mariadb-install-db --no-defaults --user="$user" \
      --datadir="$template/data" --skip-test-db --skip-name-resolve --force \
      --auth-root-authentication-method=socket --auth-root-socket-user="$user" \
      --innodb-log-file-size=48M >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; return 1; }
    touch "$template/.complete"
  fi
  cp -a "$template/data" "$data"
  rm -rf "$dir/tmp"
  mkdir -p "$dir/tmp"
  mariadbd --no-defaults --user="$user" --datadir="$data" --tmpdir="$dir/tmp" \
    --socket="$sock" --port="$port" \
    --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$dir/mysqld.pid" \
    --log-error="$dir/mysqld.err" \
    --skip-log-bin --innodb-buffer-pool-size=64M --innodb-log-file-size=48M \
    --innodb-flush-log-at-trx-commit=2 --max-connections=200 >"$dir/mysqld.out" 2>&1 </dev/null &
  for _ in $(seq 1 300); do
    mariadb-admin --no-defaults --socket="$sock" -u "$user" ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  mariadb-admin --no-defaults --socket="$sock" -u "$user" ping >/dev/null ||
    { cat "$dir/mysqld.err" >&2; return 1; }

  local password=kovrin-test-pw
  {
    echo "CREATE USER 'kovrin'@'127.0.0.1' IDENTIFIED BY '$password';"
    echo "GRANT ALL ON *.* TO 'kovrin'@'127.0.0.1';"
    echo "CREATE DATABASE kovrin_v1; USE kovrin_v1;"
    echo "CREATE TABLE informations (DBVersion VARCHAR(10), ProgramVersion VARCHAR(20));"
    echo "INSERT INTO informations VALUES ('6.2', '1.44');"
    log_table 1
    echo "INSERT INTO log (\`call\`, qsodate, freq, qsoid, qslvia) VALUES
      ('DL1ABC', '20230115', 14.074, 1, NULL), ('F5XYZ', '20230116', 7.074, 2, 'BUREAU');"
    echo "CREATE DATABASE kovrin_v2; USE kovrin_v2;"
    echo "CREATE TABLE informations (ProgramName VARCHAR(50), ProgramVersion VARCHAR(20));"
    echo "INSERT INTO informations VALUES ('Log4OM2', '2.30.0.0');"
    log_table 2
    echo "INSERT INTO log (callsign, qsodate, freq, qsoid, qslvia) VALUES
      ('DL1ABC', '2023-01-15 12:34:56', 14.074, 1, NULL),
      ('F5XYZ', '2023-01-16 08:00:00', 7.074, 2, 'BUREAU');"
  } | mariadb --no-defaults --socket="$sock" -u "$user" || { stop; return 1; }

  cat >"$dir/env" <<ENV
export KOVRIN_TEST_MYSQL_HOST=127.0.0.1
export KOVRIN_TEST_MYSQL_PORT=$port
export KOVRIN_TEST_MYSQL_USER=kovrin
export KOVRIN_TEST_MYSQL_PASSWORD=$password
export KOVRIN_TEST_MYSQL_PIDFILE=$dir/mysqld.pid
export KOVRIN_MARIADB_TEMPLATE=$template
ENV
  echo "MariaDB test server on 127.0.0.1:$port"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
