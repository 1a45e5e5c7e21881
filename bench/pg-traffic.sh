#!/usr/bin/env bash
# What the viewer sends a PostgreSQL server for one section, measured on a throwaway server
# (scripts/pgtest) that logs every statement with its duration:
#   bench/pg-traffic.sh [BUILD_DIR]     brivane and brivane-db from BUILD_DIR (default build/)
#   TRAFFIC_RUNS=N bench/pg-traffic.sh  runs per case (default 5)
# Each case runs `brivane --database URL --export FILE.json` N times, through a loopback relay that
# counts bytes and round trips (bench/byterelay.py), and prints per case: connections, statements
# by their first word, round trips, bytes each way (all of it, and connecting with authentication
# and the session's set-up alone), all of them the same in every run or printed per run, and the
# median of the server's own time for the statements (log_duration). Then the statements of the
# session's set-up as the server logged them, whether a hot standby of the server (streaming
# replication) gives the same export, and the memory of the server process that serves one
# connected, idle viewer window. Not a test: CI does not run it. Without the ODBC driver
# "PostgreSQL Unicode" (package odbc-postgresql) the odbc: case is left out.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${TRAFFIC_RUNS:-5}
[[ $runs =~ ^[0-9]+$ && $runs -ge 1 ]] || { echo "bench/pg-traffic.sh: TRAFFIC_RUNS must be a whole number of at least 1" >&2; exit 2; }
brivane=$build/src/app/brivane
dbtool=$build/src/dbtool/brivane-db
for program in "$brivane" "$dbtool"; do
    [[ -x $program ]] || { echo "bench/pg-traffic.sh: $program is not built" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brivane-traffic.XXXXXX")
source scripts/pgtest
relay_pid=""
viewer_pid=""
standby=""
cleanup() {
    set +e
    [[ -n $viewer_pid ]] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
    [[ -n $relay_pid ]] && kill "$relay_pid" 2>/dev/null && wait "$relay_pid" 2>/dev/null
    [[ -n $standby && -f $standby/postmaster.pid ]] &&
        _pgtest_as_owner "$pgtest_bin/pg_ctl" -D "$standby" -m fast -w stop >/dev/null
    pgtest_stop
    rm -rf "$work"
}
trap cleanup EXIT

pgtest_start
port=${BRIVANE_TEST_PG_URL##*:}
port=${port%%/*}
log=$pgtest_dir/server.log
admin() {
    _pgtest_as_owner "$pgtest_bin/psql" -X -q -A -t -h "$pgtest_dir" -p "$port" -U postgres \
        -d brivane_test "$@"
}
# Every statement and its duration, each line marked with the session's process id.
admin -c "ALTER SYSTEM SET log_statement = 'all'" -c "ALTER SYSTEM SET log_duration = on" \
    -c "ALTER SYSTEM SET log_line_prefix = '[%p] '" -c "SELECT pg_reload_conf()" >/dev/null
QT_QPA_PLATFORM=offscreen "$dbtool" init "$BRIVANE_TEST_PG_URL" >/dev/null

python3 bench/byterelay.py "$port" "$work/relay.jsonl" >"$work/relay.port" &
relay_pid=$!
touch "$work/relay.jsonl"
for _ in $(seq 100); do
    [[ -s $work/relay.port ]] && break
    sleep 0.1
done
relay_port=$(head -n 1 "$work/relay.port")
[[ -n $relay_port ]] || { echo "bench/pg-traffic.sh: the relay did not start" >&2; exit 1; }

pg_url=postgresql://brivane_test@127.0.0.1:$relay_port/brivane_test
odbc_url="odbc:DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=$relay_port;DATABASE=brivane_test;UID=brivane_test"

echo "1-minute load at the start: $(cut -d' ' -f1 /proc/loadavg) ($(nproc) cores)"
printf '%-44s %5s %-52s %6s %9s %9s %18s %9s\n' "Case" "conns" "statements" "trips" \
    "bytes up" "bytes down" "of which set-up" "server ms"

labels=()
# measure LABEL URL [brivane options...]
measure() {
    local label=$1 url=$2
    shift 2
    local run lines reports
    : >"$work/case.log"
    : >"$work/case.jsonl"
    for run in $(seq "$runs"); do
        lines=$(wc -l <"$log")
        reports=$(wc -l <"$work/relay.jsonl")
        QT_QPA_PLATFORM=offscreen "$brivane" --database "$url" "$@" --export "$work/out.json" \
            2>/dev/null
        # The relay writes its line once both sides have closed.
        for _ in $(seq 100); do
            (($(wc -l <"$work/relay.jsonl") > reports)) && break
            sleep 0.1
        done
        { echo "=== run $run"; tail -n +$((lines + 1)) "$log"; } >>"$work/case.log"
        tail -n +$((reports + 1)) "$work/relay.jsonl" | sed "s/^/$run /" >>"$work/case.jsonl"
    done
    # The session's set-up: what the first run sent before its first statement on a question
    # table.
    awk '/=== run 2/ { exit } /dbo\./ { exit }
         /LOG:  (statement|execute [^:]*):/ { sub(/.*LOG:  (statement|execute [^:]*): /, "  "); print }' \
        "$work/case.log" >"$work/setup-${#labels[@]}.txt"
    labels+=("$label")
    python3 - "$label" "$work/case.log" "$work/case.jsonl" <<'PY'
import collections, json, re, statistics, sys
label, log, reports = sys.argv[1:]
statement = re.compile(r"LOG:  (?:statement|execute [^:]*): (\S+)")
duration = re.compile(r"LOG:  duration: ([0-9.]+) ms")
runs = []
for line in open(log, errors="replace"):
    if line.startswith("=== run"):
        runs.append({"kinds": collections.Counter(), "ms": 0.0, "conns": []})
        continue
    m = statement.search(line)
    if m:
        runs[-1]["kinds"][m.group(1).upper()] += 1
    m = duration.search(line)
    if m:
        runs[-1]["ms"] += float(m.group(1))
for line in open(reports):
    run, text = line.split(" ", 1)
    runs[int(run) - 1]["conns"].append(json.loads(text))

def shape(r):
    conns = r["conns"]
    setup = [c["setup"] or c for c in conns]
    kinds = r["kinds"]
    return (len(conns),
            "%d: " % sum(kinds.values()) + ", ".join("%s %d" % kv for kv in sorted(kinds.items())),
            sum(c["round_trips"] for c in conns), sum(c["up"] for c in conns),
            sum(c["down"] for c in conns),
            "%d/%d in %d" % (sum(s["up"] for s in setup), sum(s["down"] for s in setup),
                             sum(s["round_trips"] for s in setup)))

shapes = [shape(r) for r in runs]
ms = statistics.median(r["ms"] for r in runs)
for i, s in enumerate(shapes if len(set(shapes)) > 1 else shapes[:1]):
    name = label if len(set(shapes)) == 1 else "%s (run %d)" % (label, i + 1)
    print("%-44s %5d %-52s %6d %9d %9d %18s %9.2f" % ((name,) + s + (ms,)))
PY
}

measure "postgresql://, default section, roles 58" "$pg_url"
measure "postgresql://, default section, roles 127" "$pg_url" --roles 0,1,2,3,4,5,6
measure "postgresql://, every question, roles 127" "$pg_url" --roles 0,1,2,3,4,5,6 --questions all
if odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
    measure "odbc: (psqlODBC), default section, roles 58" "$odbc_url"
else
    echo "(odbc: left out: the ODBC driver \"PostgreSQL Unicode\" is not registered)"
fi

# The first case (postgresql://) and the ODBC one.
for i in 0 3; do
    [[ -f $work/setup-$i.txt ]] || continue
    echo
    echo "The session's set-up, ${labels[$i]%%,*}, as the server logged it:"
    cat "$work/setup-$i.txt"
done

echo "1-minute load after the cases: $(cut -d' ' -f1 /proc/loadavg)"

# A hot standby of the test server, fed by streaming replication: the viewer reads the same
# section from it as from the primary.
standby=$pgtest_dir/standby
standby_port=""
for _ in 1 2 3 4 5 6 7 8; do
    candidate=$((20000 + RANDOM % 40000))
    _pgtest_port_in_use "$candidate" || { standby_port=$candidate; break; }
done
_pgtest_as_owner "$pgtest_bin/pg_basebackup" -h "$pgtest_dir" -p "$port" -U postgres \
    -D "$standby" -R -X stream
_pgtest_as_owner "$pgtest_bin/pg_ctl" -D "$standby" -l "$pgtest_dir/standby.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $standby_port -c unix_socket_directories=$pgtest_dir \
    -c hot_standby=on" start >/dev/null
in_recovery=$(_pgtest_as_owner "$pgtest_bin/psql" -X -q -A -t -h "$pgtest_dir" -p "$standby_port" \
    -U postgres -d brivane_test -c "SELECT pg_is_in_recovery()")
QT_QPA_PLATFORM=offscreen "$brivane" --database "$BRIVANE_TEST_PG_URL" --export "$work/primary.json" \
    2>/dev/null
QT_QPA_PLATFORM=offscreen "$brivane" --database \
    "postgresql://brivane_test@127.0.0.1:$standby_port/brivane_test" \
    --export "$work/standby.json" 2>/dev/null
echo
if [[ $in_recovery == t ]] && cmp -s "$work/primary.json" "$work/standby.json"; then
    echo "Hot standby (pg_is_in_recovery: t): the export read from it equals the primary's."
else
    echo "Hot standby (pg_is_in_recovery: $in_recovery): the export read from it DIFFERS from the primary's."
fi

# A viewer window keeps its connection open while it runs: the server process that serves it,
# connected and set up, idle.
QT_QPA_PLATFORM=offscreen "$brivane" --database "$BRIVANE_TEST_PG_URL" >/dev/null 2>&1 &
viewer_pid=$!
backend=""
for _ in $(seq 100); do
    backend=$(admin -c "SELECT pid FROM pg_stat_activity WHERE application_name = 'brivane' AND state = 'idle'")
    [[ -n $backend ]] && break
    sleep 0.1
done
if [[ -n $backend ]]; then
    echo
    echo "Server process of one idle viewer window (pid $backend), /proc/$backend/smaps_rollup:"
    grep -E '^(Rss|Pss|Private_Clean|Private_Dirty):' "/proc/$backend/smaps_rollup"
else
    echo "(the viewer window's session was not seen)"
fi
