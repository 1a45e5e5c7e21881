# Sourced by the FHIR tests: installs the npm packages pinned in package-lock.json (validators and
# the form renderer) into WORK/npm with npm ci, again only when the lock file changed, and points
# NODE_PATH there. The tests that share WORK take turns (flock), so that a parallel ctest does not
# run two installs into one folder. Without node or npm, or when npm cannot install them, the
# test is skipped (exit 77), except under CI=true, where it fails.
#   install_npm_packages SOURCE_TESTS_FHIR WORK

# Skips the test with a reason: exit 77, or a failure under CI=true, where nothing may skip.
skip() {
    if [ "${CI:-}" = "true" ]; then
        echo "$1; CI=true: this must not be skipped" >&2
        exit 1
    fi
    echo "$1: skipped" >&2
    exit 77
}

install_npm_packages() {
    command -v node >/dev/null 2>&1 || skip "node is not installed (scripts/deps installs it)"
    command -v npm >/dev/null 2>&1 || skip "npm is not installed (scripts/deps installs it)"
    npm_here=$1
    npm_dir=$2/npm
    mkdir -p "$npm_dir" || exit 1
    exec 9>"$2/npm.lock" || exit 1
    flock 9 || exit 1
    if ! cmp -s "$npm_here/package-lock.json" "$npm_dir/package-lock.json" ||
        [ ! -d "$npm_dir/node_modules/fhir" ] || [ ! -d "$npm_dir/node_modules/lforms" ]; then
        cp "$npm_here/package.json" "$npm_here/package-lock.json" "$npm_dir/" || exit 1
        if ! (cd "$npm_dir" && npm ci --no-audit --no-fund --loglevel=error); then
            # A half install must not pass for a complete one next time.
            rm -f "$npm_dir/package-lock.json"
            exec 9>&-
            skip "npm ci could not install the packages of tests/fhir/package-lock.json"
        fi
    fi
    exec 9>&-
    export NODE_PATH="$npm_dir/node_modules"
}
