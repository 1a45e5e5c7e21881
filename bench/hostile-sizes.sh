#!/usr/bin/env bash
# Times the largest inputs a question database may hold, and the ones just past the limits, through
# every export: each must end within 10 s, with the section or with a message naming the question.
#   bench/hostile-sizes.sh BRIVANE BRIVANE-DB [WORK-DIR]
# Called by scripts/bench; prints one table. Runs offscreen.
set -euo pipefail
brivane=$1 dbtool=$2
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/brivane-sizes.XXXXXX")}
mkdir -p "$work"
budget_ms=10000
export QT_QPA_PLATFORM=offscreen

"$dbtool" init "sqlite:$work/base.db" >/dev/null
# Question 500 of a copy of the bank's database, holding what each case names.
python3 - "$work" <<'PY'
import shutil, sqlite3, sys
work = sys.argv[1]
text_limit, list_limit = 2 * 1024 * 1024, 10000
def make(name, text='<p>Fell?</p>', label=None, answers=2, answer_comments=0, comments=0):
    path = f'{work}/{name}.db'
    shutil.copy(f'{work}/base.db', path)
    db = sqlite3.connect(path)
    db.execute("insert into txtf(txtfID, txtfHTML, txtfText) values (5000, ?, ?)", (text, text))
    db.execute("insert into Q(QID, txtfID, QtID) values (500, 5000, 1)")
    for i in range(answers):
        db.execute("insert into txt(txtID, txtFullText) values (?, ?)",
                   (50000 + i, label if label and i == 0 else f'Answer {i}'))
        db.execute("insert into QS(QSID, QID, QSSN, txtID) values (?, 500, ?, ?)",
                   (50000 + i, i + 1, 50000 + i))
    for i in range(answer_comments):
        db.execute("insert into QC(QID, QRID, QSID, txtfID) values (500, ?, ?, 5000)",
                   (i % 7, 50000 + i % answers))
    for i in range(comments):
        db.execute("insert into QC(QID, QRID, QSID, txtfID) values (500, ?, NULL, 5000)", (i % 7,))
    db.commit()
make('one-word-at-the-limit', text='y' * text_limit)
make('one-word-past-the-limit', text='y' * (4 * text_limit))
make('label-at-the-limit', label='z' * text_limit)
make('answers-at-the-limit', answers=list_limit, answer_comments=list_limit)
make('answers-past-the-limit', answers=10 * list_limit)
make('comments-past-the-limit', comments=10 * list_limit)
PY

printf 'Hostile sizes: each export within %d ms\n' "$budget_ms"
printf '%-26s %-5s %9s %9s %-6s %s\n' Case Kind ms 'Peak MiB' Result Outcome
for db in "$work"/*-the-limit.db; do
    name=$(basename "$db" .db)
    for format in json pdf png; do
        start=$(date +%s%N)
        status=0
        /usr/bin/time -f '%M' -o "$work/peak" timeout 120 "$brivane" --database "sqlite:$db" \
            --questions 500 --roles 0,1,2,3,4,5,6 --export "$work/out.$format" \
            >/dev/null 2>"$work/err" || status=$?
        ms=$((($(date +%s%N) - start) / 1000000))
        peak=$(($(tail -1 "$work/peak" 2>/dev/null || echo 0) / 1024))
        if ((status == 0)); then outcome="exported"; else outcome=$(grep -o 'there are more than [0-9]* [a-z ]*\|[A-Z][^:]*: [^.]*\.' "$work/err" | head -1); fi
        result=pass
        ((ms > budget_ms || status == 124)) && result=FAIL
        printf '%-26s %-5s %9d %9d %-6s %s\n' "$name" "$format" "$ms" "$peak" "$result" "${outcome:0:70}"
    done
done
