#!/bin/sh
# Writes QuestionnaireResponses with brivane (--choose, and --answers for a response whose status
# was changed to completed or amended, read back and written again) from four sources: the
# compiled-in questions, a database made by brivane-db init, one imported from the form
# builder's questionnaire and that questionnaire's file opened as it is. Checks every one with the two FHIR R4 validators of validate.js, and
# with check-responses.js against the Questionnaire brivane exports for the same source (the
# questionnaire's url|version, every coding one of the item's answerOptions; a response read back
# is written again unchanged but for its time).
# First both validators and our check must reject a broken response, so that a check that passes
# everything cannot pass the test.
#   validate-responses.sh BRIVANE BRIVANE_DB SOURCE_DIR WORK_DIR
# A missing node or npm, or a registry out of reach, skips the check (exit 77), except under
# CI=true, where it fails.
set -u
brivane=$1
brivane_db=$2
source_dir=$3
work=$4
here=$source_dir/tests/fhir
export QT_QPA_PLATFORM=offscreen

. "$here/npm-packages.sh"


install_npm_packages "$here" "$work"
validate="node $here/validate.js"
check="node $here/check-responses.js"

$validate --expect-invalid "$here/broken-response.json" || exit 1

out=$work/responses
rm -rf "$out" && mkdir -p "$out" || exit 1
"$brivane_db" init "sqlite:$out/init.db" >/dev/null || exit 1
"$brivane_db" import-fhir "$here/form-builder-questionnaire.json" "sqlite:$out/imported.db" \
    >/dev/null 2>&1 || exit 1

# The default section of the compiled-in questions, answers chosen by hand.
"$brivane" --export "$out/default.fhir.json" || exit 1
"$brivane" --choose 10=13,11=15 --export "$out/default-in-progress.response.json" || exit 1
$check check "$out/default.fhir.json" in-progress "$out/default-in-progress.response.json" || exit 1
# Our check sees a coding that is not the questionnaire's.
sed 's/"10-30 min"/"10-30 minutes"/' "$out/default-in-progress.response.json" \
    >"$out/changed-display.json" || exit 1
$check --expect-invalid check "$out/default.fhir.json" in-progress "$out/changed-display.json" ||
    exit 1

for source in bank init imported file; do
    if [ "$source" = bank ]; then
        set -- --questions all
    elif [ "$source" = file ]; then
        set -- --questionnaire "$here/form-builder-questionnaire.json" --questions all
    else
        set -- --database "sqlite:$out/$source.db" --questions all
    fi
    questionnaire=$out/$source.fhir.json
    "$brivane" "$@" --export "$questionnaire" || exit 1
    choices=$($check choices "$questionnaire") || exit 1
    "$brivane" "$@" --choose "$choices" --export "$out/$source-in-progress.response.json" || exit 1
    $check check "$questionnaire" in-progress "$out/$source-in-progress.response.json" || exit 1
    for status in completed amended; do
        $check set-status "$out/$source-in-progress.response.json" "$status" \
            "$out/$source-$status.given.json" || exit 1
        "$brivane" "$@" --answers "$out/$source-$status.given.json" \
            --export "$out/$source-$status.response.json" || exit 1
        $check check "$questionnaire" "$status" "$out/$source-$status.response.json" || exit 1
        $check same "$out/$source-$status.given.json" "$out/$source-$status.response.json" ||
            exit 1
    done
done

# The file's responses name the questionnaire by the url|version it gives, as the imported
# database's do.
for status in in-progress completed amended; do
    grep -q '"questionnaire": "http://example.org/fhir/Questionnaire/attack-follow-up|3"' \
        "$out/file-$status.response.json" || {
        echo "$out/file-$status.response.json does not name the questionnaire's url|version" >&2
        exit 1
    }
done

# Every response written above: 1 + 4 sources × 3 statuses.
count=$(find "$out" -name '*.response.json' | wc -l)
if [ "$count" -ne 13 ]; then
    echo "expected 13 responses in $out, found $count" >&2
    exit 1
fi
$validate "$out"/*.response.json
