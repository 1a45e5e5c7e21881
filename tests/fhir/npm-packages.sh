# Sourced by the FHIR tests: installs the npm packages pinned in package-lock.json (validators and
# the form renderer) into WORK/npm with npm ci, again only when the lock file changed, and points
# NODE_PATH there. The tests that share WORK take turns (flock), so that a parallel ctest does not
# run two installs into one folder. Calls the caller's skip() when npm cannot install them.
#   install_npm_packages SOURCE_TESTS_FHIR WORK
install_npm_packages() {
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
