#!/usr/bin/env bash
# Every export into a file system that is full, or all but full, on a small tmpfs of its own: the
# program must exit non-zero, say "No space left on device", keep the good file that stood there
# byte for byte and leave no temporary file behind.
#   full_filesystem.sh BRIVANE BRIVANE_DB
# The tmpfs holds 1 MiB: room for each export when it is empty.
# Mounting needs a mount namespace (unshare -m, as root); where none can be had the test is
# skipped (77), except in CI as root, where it must run.
set -uo pipefail

if [[ ${1:-} != --inside ]]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/brivane-full.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    if ! unshare -m --propagation private true 2>/dev/null; then
        if [[ ${CI:-} == true && $(id -u) == 0 ]]; then
            echo "unshare -m failed as root in CI"
            exit 1
        fi
        echo "SKIP: no mount namespace can be made here (unshare -m needs root)"
        exit 77
    fi
    unshare -m --propagation private -- bash "$0" --inside "$work" "$@"
    exit $?
fi

work=$2 brivane=$3 brivane_db=$4
full=$work/full
mkdir -p "$full" "$work/config"
if ! mount -t tmpfs -o size=1m,mode=0755 tmpfs "$full"; then
    if [[ ${CI:-} == true && $(id -u) == 0 ]]; then
        echo "mounting a tmpfs failed as root in CI"
        exit 1
    fi
    echo "SKIP: a tmpfs cannot be mounted here"
    exit 77
fi
mkdir -m 0700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
    LC_ALL=C.UTF-8

failures=0 cases=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Puts a good file at NAME, then fills the file system up to FREE bytes left.
prepare() {
    local name=$1 free=$2
    rm -rf "${full:?}"/* "$full"/.[!.]* 2>/dev/null
    head -c 3000 /dev/urandom >"$work/good"
    cp "$work/good" "$full/$name"
    dd if=/dev/zero of="$full/filler" bs=4096 2>/dev/null
    if ((free > 0)); then
        truncate -s "-$free" "$full/filler"
    fi
}

# check LABEL NAME FREE COMMAND...: runs the export and checks what it left.
check() {
    local label=$1 name=$2 free=$3
    shift 3
    cases=$((cases + 1))
    prepare "$name" "$free"
    local output status
    output=$("$@" 2>&1)
    status=$?
    local what="$label, $free bytes free"
    if ((status == 0)); then
        fail "$what: exit status 0; output: $output"
    fi
    if [[ $output != *"No space left on device"* ]]; then
        fail "$what: the reason is not given; output: $output"
    fi
    if [[ $output == *"Wrote "* ]]; then
        fail "$what: says it wrote the file; output: $output"
    fi
    if [[ $output != *"$full/$name"* ]]; then
        fail "$what: the file is not named; output: $output"
    fi
    if ! cmp -s "$work/good" "$full/$name"; then
        fail "$what: the good file was changed ($(stat -c %s "$full/$name" 2>&1) bytes now)"
    fi
    local left
    left=$(cd "$full" && ls -A | sort | tr '\n' ' ')
    if [[ $left != "filler $name " ]]; then
        fail "$what: the folder holds: $left"
    fi
}

for free in 0 4096; do
    check "brivane --export JSON" k.json "$free" "$brivane" --export "$full/k.json"
    check "brivane --export PDF" k.pdf "$free" "$brivane" --export "$full/k.pdf"
    check "brivane --export PNG" k.png "$free" "$brivane" --export "$full/k.png"
    check "brivane --export FHIR" k.fhir.json "$free" "$brivane" --export "$full/k.fhir.json"
    check "brivane-db export-fhir" k.fhir.json "$free" "$brivane_db" export-fhir bank "$full/k.fhir.json"
done

# The same exports with room enough succeed: the failures above were the full disk's.
rm -rf "${full:?}"/*
for name in k.json k.pdf k.png k.fhir.json; do
    if ! output=$("$brivane" --export "$full/$name" 2>&1) || [[ ! -s $full/$name ]]; then
        fail "brivane --export $name with room to spare: $output"
    fi
    rm -f "$full/$name"
done
if ! output=$("$brivane_db" export-fhir bank "$full/db.fhir.json" 2>&1) ||
    [[ $output != Wrote* ]]; then
    fail "brivane-db export-fhir with room to spare: $output"
fi

echo "$cases exports into a full file system and 5 with room checked; $failures failures"
((failures == 0))
