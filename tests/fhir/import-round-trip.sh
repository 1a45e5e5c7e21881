#!/bin/sh
# A trip of the compiled-in questions through FHIR and back: init, export-fhir, import-fhir into a
# new database. The viewer must then show from that database exactly what it shows from the bank
# (its JSON export, apart from "Source"), for role sets 58, 2 and 127, the default questions and
# all of them; and the database must export the same questionnaire again (apart from meta.source
# and the title, which name the database). The same for the database that holds one case of each
# kind the export maps (display questions with their comments beside them, empty texts, role 6):
# the viewer shows the same from it as from its imported copy. And the form builder's questionnaire:
# what import-fhir made of it (its title, its group as a heading, its enableWhen) comes back whole
# from its export, and the viewer shows the same from both databases.
#   import-round-trip.sh BRIVANE_DB BRIVANE FIXTURE_WRITER WORK_DIR
set -eu
brivane_db=$1
brivane=$2
fixture_writer=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export QT_QPA_PLATFORM=offscreen

"$brivane_db" init sqlite:bank.db >/dev/null
"$brivane_db" export-fhir sqlite:bank.db bank.fhir.json >/dev/null
"$brivane_db" import-fhir bank.fhir.json sqlite:imported.db >import.out 2>import.err
if [ -s import.err ]; then
    echo "import-fhir left items out of our own questionnaire:" >&2
    cat import.err >&2
    exit 1
fi
"$brivane_db" export-fhir sqlite:imported.db again.fhir.json >/dev/null

# same FILE_A FILE_B KEY...: the two JSON files are equal once the top-level keys are removed;
# both must hold items.
same() {
    python3 - "$@" <<'PY'
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
if not a.get("item", a.get("Items")):
    sys.exit(f"{sys.argv[1]} holds no items")
keys = sys.argv[3:]
if a.get("Source") == b.get("Source") and "Source" in keys:
    sys.exit("both exports name the same source: the database was not read")
for key in keys:
    a.pop(key, None)
    b.pop(key, None)
if a != b:
    sys.exit(f"{sys.argv[1]} and {sys.argv[2]} differ")
PY
}

same bank.fhir.json again.fhir.json meta title
# The role sets as --roles lists them: 58 the default roles 1, 3, 4 and 5; 2 role 1 alone; 127 all.
roles_of() {
    case $1 in
    58) echo 1,3,4,5 ;;
    2) echo 1 ;;
    127) echo 0,1,2,3,4,5,6 ;;
    esac
}

failed=0
for roles in 58 2 127; do
    for questions in default all; do
        set -- --roles "$(roles_of "$roles")"
        [ "$questions" = all ] && set -- "$@" --questions all
        "$brivane" "$@" --export "bank-$roles-$questions.json"
        "$brivane" --database sqlite:imported.db "$@" --export "imported-$roles-$questions.json"
        if same "bank-$roles-$questions.json" "imported-$roles-$questions.json" Source &&
            python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1]))["RoleSet"] != int(sys.argv[2]))' \
                "imported-$roles-$questions.json" "$roles"; then
            echo "role set $roles, $questions questions: the same"
        else
            echo "role set $roles, $questions questions: not the same" >&2
            failed=1
        fi
    done
done

"$fixture_writer" mapping.db
"$brivane_db" export-fhir sqlite:mapping.db mapping.fhir.json >/dev/null
"$brivane_db" import-fhir mapping.fhir.json sqlite:mapping-imported.db >/dev/null 2>import.err
if [ -s import.err ]; then
    echo "import-fhir left items out of the mapping questionnaire:" >&2
    cat import.err >&2
    exit 1
fi
"$brivane_db" export-fhir sqlite:mapping-imported.db mapping-again.fhir.json >/dev/null
same mapping.fhir.json mapping-again.fhir.json meta title || failed=1
for roles in 58 2 127; do
    set -- --questions all --roles "$(roles_of "$roles")"
    "$brivane" --database sqlite:mapping.db "$@" --export "mapping-$roles.json"
    "$brivane" --database sqlite:mapping-imported.db "$@" --export "mapping-imported-$roles.json"
    if same "mapping-$roles.json" "mapping-imported-$roles.json"; then
        echo "mapping database, role set $roles: the same"
    else
        echo "mapping database, role set $roles: not the same" >&2
        failed=1
    fi
done

"$brivane_db" import-fhir "$here/form-builder-questionnaire.json" sqlite:form.db \
    >/dev/null 2>&1
"$brivane_db" export-fhir sqlite:form.db form.fhir.json >/dev/null
"$brivane_db" import-fhir form.fhir.json sqlite:form-imported.db >/dev/null 2>import.err
if [ -s import.err ]; then
    echo "import-fhir left items out of the exported form:" >&2
    cat import.err >&2
    exit 1
fi
"$brivane_db" export-fhir sqlite:form-imported.db form-again.fhir.json >/dev/null
same form.fhir.json form-again.fhir.json meta || failed=1
python3 - form-again.fhir.json <<'PY' || failed=1
import json, sys
q = json.load(open(sys.argv[1], encoding="utf-8"))
if q.get("title") != "Attack follow-up":
    sys.exit(f"the title is {q.get('title')!r}")
groups = [i for i in q["item"] if i["type"] == "group"]
if len(groups) != 1 or groups[0].get("text") != "About the last attack":
    sys.exit("the heading did not come back as one group")
conditional = [i for i in groups[0]["item"] if "enableWhen" in i]
if [c["text"] for c in conditional] != ["Did the patient fall?"]:
    sys.exit("the enableWhen between questions did not come back")
PY
"$brivane" --database sqlite:form.db --questions all --export form.json
"$brivane" --database sqlite:form-imported.db --questions all --export form-imported.json
if same form.json form-imported.json; then
    echo "form builder's questionnaire: the same"
else
    echo "form builder's questionnaire: not the same" >&2
    failed=1
fi
exit $failed
