#!/bin/sh
# Exports questionnaires with brivane-db and checks every one, and our published definitions,
# with an independent FHIR R4 validator (the npm package pinned in package-lock.json, installed
# here with npm ci). First it checks that the validator rejects a broken resource, so that a
# validator that passes everything cannot pass the test.
#   validate-exports.sh BRIVANE_DB FIXTURE_WRITER SOURCE_DIR WORK_DIR
# A missing node or npm, or a registry out of reach, skips the check (exit 77), except under
# CI=true, where it fails.
set -u
brivane_db=$1
fixture_writer=$2
source_dir=$3
work=$4
here=$source_dir/tests/fhir

. "$here/npm-packages.sh"


install_npm_packages "$here" "$work"
validate="node $here/validate.js"

$validate --expect-invalid "$here/broken-questionnaire.json" || exit 1

out=$work/exports
rm -rf "$out" && mkdir -p "$out" || exit 1
"$brivane_db" export-fhir bank "$out/bank.fhir.json" || exit 1
"$brivane_db" init "sqlite:$out/init.db" >/dev/null || exit 1
"$brivane_db" export-fhir "sqlite:$out/init.db" "$out/init-db.fhir.json" || exit 1
"$fixture_writer" "$out/mapping.db" || exit 1
"$brivane_db" export-fhir "sqlite:$out/mapping.db" "$out/mapping-db.fhir.json" || exit 1

# The form builder's questionnaire the import tests read is a valid one, and so is what a
# database imported from it exports.
"$brivane_db" import-fhir "$here/form-builder-questionnaire.json" "sqlite:$out/imported.db" \
    >/dev/null 2>&1 || exit 1
"$brivane_db" export-fhir "sqlite:$out/imported.db" "$out/imported-db.fhir.json" || exit 1

$validate "$out/bank.fhir.json" "$out/init-db.fhir.json" "$out/mapping-db.fhir.json" \
    "$here/form-builder-questionnaire.json" "$out/imported-db.fhir.json" \
    "$source_dir"/data/fhir/*.json
