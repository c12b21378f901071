#!/usr/bin/env bash
# Runs bench_order and bench_reports on SQLite and on PostgreSQL over the same generated data
# and prints one table of the figures (ms; each the best of the benchmark's runs).
#   tools/bench_backends.sh [DEMO_DB] [BUILD_DIR]     (defaults /work/gen/demo.db and build)
# The demo database is only copied. PostgreSQL runs on a private server started here
# (scripts/pg-server: fsync off) and stopped at the end; the copy is loaded into it by pgload.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=${1:-/work/gen/demo.db}
bin=${2:-build}/bin
for tool in pgload bench_order bench_reports; do
  [ -x "$bin/$tool" ] || { echo "bench_backends: $bin/$tool not built" >&2; exit 2; }
done
[ -f "$demo" ] || { echo "bench_backends: no $demo" >&2; exit 2; }

work=$(mktemp -d /tmp/bench-backends.XXXXXX)
server=$(bash scripts/pg-server start)
pgdir=$(sed -n 1p <<<"$server")
conninfo=$(sed -n 2p <<<"$server")
trap 'bash scripts/pg-server stop "$pgdir"; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

cp "$demo" "$work/demo.db"
echo "== loading into PostgreSQL"
"$bin/pgload" "$work/demo.db" --pg "$conninfo" --name purchasing_bench --udl "$work/pg.udl" | tail -n 3
# Reports first: the order benchmark saves orders into the database it runs on.
echo "== reports on SQLite";     "$bin/bench_reports" "$work/demo.db" --results "$work/sqlite.tsv" | tail -n +2
echo "== reports on PostgreSQL"; "$bin/bench_reports" --udl "$work/pg.udl" --results "$work/pg.tsv" | tail -n +2
echo "== order window on SQLite";     "$bin/bench_order" --db "$work/demo.db" --results "$work/sqlite.tsv" | tail -n 1
echo "== order window on PostgreSQL"; "$bin/bench_order" --udl "$work/pg.udl" --results "$work/pg.tsv" | tail -n 1

echo
echo "All figures in ms, best of 3 runs; PostgreSQL $(psql -X -At -d "$conninfo" -c 'show server_version') on a private server with fsync off."
awk -F'\t' '
  FNR == NR { s[$1] = $2; sb[$1] = ($3 == "" ? "-" : $3); order[++n] = $1; next }
  { p[$1] = $2; pb[$1] = ($3 == "" ? "-" : $3) }
  END {
    printf "| %-38s | %10s | %10s | %11s | %11s | %6s |\n", "", "SQLite", "PostgreSQL", "SQLite bare", "PG bare", "PG/SQL"
    printf "|%s|%s|%s|%s|%s|%s|\n", "----------------------------------------", "-----------:", "-----------:", "------------:", "------------:", "-------:"
    for (i = 1; i <= n; ++i) {
      k = order[i]
      ratio = (s[k] > 0 && (k in p)) ? sprintf("%.1f", p[k] / s[k]) : "-"
      printf "| %-38s | %10s | %10s | %11s | %11s | %6s |\n", k, s[k], (k in p ? p[k] : "-"), sb[k], (k in pb ? pb[k] : "-"), ratio
    }
  }' "$work/sqlite.tsv" "$work/pg.tsv"
