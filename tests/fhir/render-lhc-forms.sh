#!/bin/sh
# Shows the export of the compiled-in questions with LHC-Forms (a FHIR form renderer, the npm
# package pinned in package-lock.json) and its defaults, in headless Chromium without network
# (its own network namespace where it can have one; every host name but 127.0.0.1 unresolved in
# any case), and checks the page it draws: every role comment of question 11 is on the page as
# text, labelled by its role, in role order, and no markup shows as text (check-lhc-forms.py).
# First it checks that the check fails for a questionnaire that shows markup and lacks a comment,
# so that a check that passes everything cannot pass the test. Leaves WORK/lhc-forms/form.png,
# a screenshot of the page.
#   render-lhc-forms.sh BRIVANE_DB SOURCE_DIR WORK_DIR
# A missing chromium, node or npm, or a registry out of reach, skips the test (exit 77), except
# under CI=true, where it fails.
set -u
brivane_db=$1
source_dir=$2
work=$3
here=$source_dir/tests/fhir

. "$here/npm-packages.sh"

command -v chromium >/dev/null 2>&1 || skip "chromium is not installed (scripts/deps installs it)"

install_npm_packages "$here" "$work"

page=$work/lhc-forms
rm -rf "$page" && mkdir -p "$page" || exit 1
cp "$here/lhc-forms-page.html" "$page/page.html" || exit 1

# No network for the browser: a namespace of its own (as root, or as a mapped user), else none.
if unshare -n true 2>/dev/null; then
    isolate="unshare -n"
elif unshare -rn true 2>/dev/null; then
    isolate="unshare -rn"
else
    isolate=""
fi

# chromium ARGS...: the page drawn, LHC-Forms given virtual time to finish.
chromium_page() {
    $isolate chromium --headless --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync --no-pings \
        --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" \
        --user-data-dir="$page/profile" --virtual-time-budget=30000 --window-size=1000,1800 \
        "$@" "file://$page/page.html" 2>>"$page/chromium.err"
}

# show QUESTIONNAIRE_JSON DOM_OUT: the questionnaire drawn by LHC-Forms, its DOM dumped.
show() {
    { printf 'window.questionnaire = '; cat "$1"; printf ';\n'; } >"$page/questionnaire.js" &&
        chromium_page --dump-dom >"$2"
}

"$brivane_db" export-fhir bank "$page/bank.fhir.json" >/dev/null || exit 1

# The control: question 11 with markup in the plain text of one role comment and another left
# out. LHC-Forms shows the text as it is, so the check must find both.
python3 - "$page/bank.fhir.json" "$page/control.fhir.json" <<'PY' || exit 1
import json, sys
resource = json.load(open(sys.argv[1], encoding="utf-8"))
question = next(i for i in resource["item"] if i["linkId"] == "11")
comments = [c for c in question["item"] if ".comment." in c["linkId"]]
comments[0]["text"] = '<span style="color:red">' + comments[0]["text"] + "</span>"
question["item"].remove(comments[-1])
json.dump(resource, open(sys.argv[2], "w", encoding="utf-8"))
PY
show "$page/control.fhir.json" "$page/control.html" || exit 1
if python3 "$here/check-lhc-forms.py" "$page/bank.fhir.json" "$page/control.html" 11 4 \
    2>"$page/control.out"; then
    echo "the check passed a page that shows markup and lacks a comment" >&2
    exit 1
fi
if ! grep -q "markup shows as text" "$page/control.out" ||
    ! grep -q "11.comment.5 is not in" "$page/control.out"; then
    echo "the check did not find the markup and the missing comment of the control page:" >&2
    cat "$page/control.out" >&2
    exit 1
fi

show "$page/bank.fhir.json" "$page/form.html" || exit 1
python3 "$here/check-lhc-forms.py" "$page/bank.fhir.json" "$page/form.html" 11 4 || {
    echo "(the page: $page/form.html; Chromium's messages: $page/chromium.err)" >&2
    exit 1
}
chromium_page --screenshot="$page/form.png" >/dev/null || exit 1
[ -s "$page/form.png" ] || { echo "Chromium wrote no screenshot" >&2; exit 1; }
