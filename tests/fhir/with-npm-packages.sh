#!/bin/sh
# Runs a test program with the npm packages of package-lock.json installed (as the other FHIR
# tests install them, into WORK/npm) and NODE_PATH naming them; skipped without node or npm,
# except under CI=true.
#   with-npm-packages.sh WORK PROGRAM [ARGUMENT...]
here=$(cd "$(dirname "$0")" && pwd)
work=$1
shift
. "$here/npm-packages.sh"
install_npm_packages "$here" "$work"
exec "$@"
