#!/bin/sh
# Runs a validator on a file of ours:  validate.sh [--quiet] TOOL ARGUMENT...
# --quiet: any output fails the check too (desktop-file-validate prints hints but exits 0).
# A missing validator skips the check (exit 77), except under CI=true, where it fails, as a
# missing PostgreSQL server does.
quiet=0
if [ "$1" = "--quiet" ]; then
    quiet=1
    shift
fi
tool=$1
if ! command -v "$tool" >/dev/null 2>&1; then
    if [ "$CI" = "true" ]; then
        echo "$tool is not installed (scripts/deps installs it); CI=true: this must not be skipped" >&2
        exit 1
    fi
    echo "$tool is not installed (scripts/deps installs it): skipped" >&2
    exit 77
fi
output=$("$@" 2>&1)
status=$?
[ -n "$output" ] && echo "$output"
[ $status -ne 0 ] && exit $status
if [ $quiet -eq 1 ] && [ -n "$output" ]; then
    exit 1
fi
exit 0
