#!/usr/bin/env bash
# Runs two forms of a statement on a SQLite file and on a PostgreSQL database and tells whether
# they give the same rows in the same order: per backend the row count and the md5 of the whole
# output of each form (every row, in order), and "same" or "DIFFERENT".
#   tools/compare_sql.sh SQLITE_DB PG_CONNINFO OLD.sql NEW.sql [name=value ...]
# Each :name in the statements becomes the quoted value ('' doubled); a value that is a plain
# integer is pasted as it stands. FOLD=1 also compares the outputs with ASCII case folded
# (for forms that may show another spelling of texts that differ only in case).
# The database is only read.
set -euo pipefail
[ $# -ge 4 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
sqlite=$1 pg=$2 old=$3 new=$4
shift 4
[ -f "$sqlite" ] || { echo "compare_sql: no $sqlite" >&2; exit 2; }

# The statement of a file with its parameters pasted in: longest names first, so :d1 never
# replaces the start of :d10.
statement() {
  local sql
  sql=$(cat "$1")
  local pairs
  pairs=$(for p in "${@:2}"; do printf '%s\t%s\n' "${#p}" "$p"; done | sort -rn | cut -f2-)
  while IFS= read -r p; do
    [ -n "$p" ] || continue
    local name=${p%%=*} value=${p#*=}
    if [[ ! $value =~ ^-?[0-9]+$ ]]; then
      value="'${value//\'/\'\'}'"
    fi
    sql=${sql//:$name/$value}
  done <<<"$pairs"
  printf '%s' "$sql"
}

run() {  # backend, statement file, params...
  local sql
  sql=$(statement "${@:2}")
  case $1 in
    sqlite) sqlite3 -readonly -batch "$sqlite" "$sql" ;;
    pg) psql -X -q -At -v ON_ERROR_STOP=1 -d "$pg" -c "$sql" ;;
  esac
}

status=0
for backend in sqlite pg; do
  a=$(mktemp) b=$(mktemp)
  run "$backend" "$old" "$@" >"$a"
  run "$backend" "$new" "$@" >"$b"
  ma=$(md5sum <"$a" | cut -c1-32) mb=$(md5sum <"$b" | cut -c1-32)
  verdict=same
  [ "$ma" = "$mb" ] || { verdict=DIFFERENT; status=1; }
  line=$(printf '%-6s rows %7d / %7d  md5 %s / %s  %s' "$backend" "$(wc -l <"$a")" "$(wc -l <"$b")" "$ma" "$mb" "$verdict")
  if [ "${FOLD:-0}" = 1 ]; then
    fa=$(tr 'A-Z' 'a-z' <"$a" | md5sum | cut -c1-32) fb=$(tr 'A-Z' 'a-z' <"$b" | md5sum | cut -c1-32)
    line+="; folded $([ "$fa" = "$fb" ] && echo same || echo DIFFERENT)"
  fi
  echo "$line"
  rm -f "$a" "$b"
done
exit $status
