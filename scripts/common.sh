# Shared paths for the scripts; sourced, not run.
TAV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TAV_VAR="$TAV_ROOT/var"
TAV_DB_DIR="$TAV_VAR/mariadb"
TAV_SOCKET="$TAV_VAR/mysqld.sock"
TAV_PIDFILE="$TAV_VAR/mysqld.pid"
TAV_DBLOG="$TAV_VAR/mysqld.log"

# The database password is a build setting: the cache of an existing build
# wins, otherwise the default from cmake/BuildSettings.cmake.
tav_db_password() {
  local cache
  for cache in "$TAV_ROOT"/build*/CMakeCache.txt; do
    if [ -f "$cache" ]; then
      local v
      v=$(sed -n 's/^TAV_DB_PASSWORD:STRING=//p' "$cache")
      if [ -n "$v" ]; then printf '%s' "$v"; return; fi
    fi
  done
  sed -n 's/^set(TAV_DB_PASSWORD "\([^"]*\)".*/\1/p' "$TAV_ROOT/cmake/BuildSettings.cmake"
}
