#!/usr/bin/env bash
# A private MariaDB server for development and tests: data, socket, pid and log
# under var/, no TCP port, no systemd. Works as root and as a normal user.
#   db.sh start       start (idempotent), create database and user "tav"
#   db.sh stop        stop the server
#   db.sh status      exit 0 when running
#   db.sh env         print the exports that point clients at this server
#   db.sh fresh NAME  (re)create database NAME from sql/schema.sql
#   db.sh sql [ARGS]  run the mariadb client as the admin user
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

MYSQLD=$(command -v mariadbd || command -v mysqld || echo /usr/sbin/mariadbd)
ADMIN=(mariadb --no-defaults --socket="$TAV_SOCKET" -uroot)

running() {
  [ -S "$TAV_SOCKET" ] && "${ADMIN[@]}" -e 'SELECT 1' >/dev/null 2>&1
}

create_db() {
  local name=$1
  "${ADMIN[@]}" -e "DROP DATABASE IF EXISTS \`$name\`; CREATE DATABASE \`$name\` CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci;"
  "${ADMIN[@]}" "$name" < "$TAV_ROOT/sql/schema.sql"
}

start() {
  mkdir -p "$TAV_VAR"
  if running; then return 0; fi
  # A killed server leaves its pid file and socket behind; neither may block a start.
  if [ -f "$TAV_PIDFILE" ]; then
    local pid; pid=$(cat "$TAV_PIDFILE" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; sleep 1; fi
    rm -f "$TAV_PIDFILE"
  fi
  rm -f "$TAV_SOCKET"
  local user_opt=()
  if [ "$(id -u)" -eq 0 ]; then user_opt=(--user=root); fi
  if [ ! -d "$TAV_DB_DIR/mysql" ]; then
    mkdir -p "$TAV_DB_DIR"
    mariadb-install-db --no-defaults --datadir="$TAV_DB_DIR" --auth-root-authentication-method=socket \
      "${user_opt[@]}" --skip-test-db >"$TAV_VAR/install.log" 2>&1
  fi
  "$MYSQLD" --no-defaults --datadir="$TAV_DB_DIR" --socket="$TAV_SOCKET" --pid-file="$TAV_PIDFILE" \
    --log-error="$TAV_DBLOG" --skip-networking "${user_opt[@]}" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_polish_ci \
    --innodb-buffer-pool-size=512M --innodb-flush-log-at-trx-commit=2 --max-allowed-packet=256M \
    >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    if running; then break; fi
    sleep 0.1
  done
  if ! running; then echo "db.sh: server did not start, see $TAV_DBLOG" >&2; tail -20 "$TAV_DBLOG" >&2 || true; exit 1; fi
  local pw; pw=$(tav_db_password)
  "${ADMIN[@]}" -e "CREATE USER IF NOT EXISTS 'tav'@'localhost' IDENTIFIED BY '$pw';
    ALTER USER 'tav'@'localhost' IDENTIFIED BY '$pw';
    GRANT ALL PRIVILEGES ON *.* TO 'tav'@'localhost' WITH GRANT OPTION;"
  if ! "${ADMIN[@]}" -e 'USE tav' 2>/dev/null; then create_db tav; fi
}

stop() {
  if [ -f "$TAV_PIDFILE" ]; then
    local pid; pid=$(cat "$TAV_PIDFILE" 2>/dev/null || true)
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    rm -f "$TAV_PIDFILE"
  fi
  rm -f "$TAV_SOCKET"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) if running; then echo "running ($TAV_SOCKET)"; else echo "stopped"; exit 1; fi ;;
  env) echo "export MYSQL_UNIX_PORT='$TAV_SOCKET'" ;;
  fresh) start; create_db "${2:?database name}" ;;
  sql) shift; "${ADMIN[@]}" "$@" ;;
  *) echo "usage: $0 start|stop|status|env|fresh NAME|sql [ARGS]" >&2; exit 2 ;;
esac
